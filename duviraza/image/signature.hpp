#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

// The bytes a format's files start with (or hold at a fixed place near the
// start), which each format's signature test compares.
namespace duviraza::image {

/// Whether `bytes` hold `signature` from `at` on. Pure.
inline bool starts_with(std::span<const std::uint8_t> bytes, std::string_view signature, std::size_t at = 0) {
  return bytes.size() >= at + signature.size() &&
         std::memcmp(bytes.data() + at, signature.data(), signature.size()) == 0;
}

}  // namespace duviraza::image
