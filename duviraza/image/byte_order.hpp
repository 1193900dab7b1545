#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Unsigned integers read from a file's bytes at a given offset, for the
// header readers of this module. The caller has checked that the bytes
// reach that far (`holds_bytes`).
namespace duviraza::image {

/// Whether `b` holds at least `needed` bytes from `at` on; no sum wraps
/// round. Pure.
inline bool holds_bytes(std::span<const std::uint8_t> b, std::uint64_t at, std::uint64_t needed) {
  return at <= b.size() && needed <= b.size() - at;
}

inline std::uint32_t le16(std::span<const std::uint8_t> b, std::size_t at) {
  return b[at] | std::uint32_t{b[at + 1]} << 8;
}
inline std::uint32_t le24(std::span<const std::uint8_t> b, std::size_t at) {
  return le16(b, at) | std::uint32_t{b[at + 2]} << 16;
}
inline std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
  return le24(b, at) | std::uint32_t{b[at + 3]} << 24;
}
inline std::uint64_t le64(std::span<const std::uint8_t> b, std::size_t at) {
  return le32(b, at) | std::uint64_t{le32(b, at + 4)} << 32;
}
inline std::uint32_t be16(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t{b[at]} << 8 | b[at + 1];
}
inline std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
  return be16(b, at) << 16 | be16(b, at + 2);
}

}  // namespace duviraza::image
