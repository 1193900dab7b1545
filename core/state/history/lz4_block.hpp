#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <vector>

// The framing of the compressed history snapshots (canvas tile files and
// "export_profile.bin"): the uncompressed length as 4 little-endian bytes,
// then the content as one LZ4 block (the block format, no frame). Pure
// functions; any thread.
namespace core::state::history {

/// Why framed bytes could not be decompressed.
enum class Lz4FrameError : std::uint8_t {
  Truncated,       // fewer than 4 bytes
  TooLong,         // the announced length is above the caller's limit or
                   // more than the block could possibly expand to
  MalformedBlock,  // the block is damaged or would write past the length
};

/// The framed form of `content`. Content of 4 GiB or more cannot be framed
/// (the length field has 32 bits): broken invariant, the program ends.
std::vector<std::uint8_t> compress_with_length(std::span<const std::uint8_t> content);

/// Frames content after content with one compressor state, for a caller
/// that frames many (the canvas tiles): LZ4's working state is had once,
/// and the output goes into a list the caller keeps. The bytes are those of
/// `compress_with_length`. Owned by one thread at a time.
class Lz4Framer {
 public:
  Lz4Framer();
  ~Lz4Framer();
  Lz4Framer(Lz4Framer&&) noexcept;
  Lz4Framer& operator=(Lz4Framer&&) noexcept;

  /// The framed form of `content`, at the front of `out`, which grows to
  /// the bound of LZ4's output when shorter and never shrinks. Limits as
  /// `compress_with_length`.
  std::span<const std::uint8_t> frame(std::span<const std::uint8_t> content, std::vector<std::uint8_t>& out);

 private:
  std::unique_ptr<std::uint64_t[]> state_;  // LZ4's state, 8-byte aligned
};

/// The content of framed bytes, at most the announced length (a valid block
/// may give fewer bytes). The output is sized from the announced length only
/// after checking it against `max_length` and against what the block's size
/// can expand to, so a damaged length never allocates much.
std::expected<std::vector<std::uint8_t>, Lz4FrameError> decompress_with_length(std::span<const std::uint8_t> framed,
                                                                               std::size_t max_length);

/// As `decompress_with_length`, into `out`: the content goes to its front,
/// and `out` grows to the announced length when shorter (it never shrinks,
/// so that a caller decompressing many keeps its memory). Returns the
/// content, a front part of `out` (the caller's to change); the same errors.
std::expected<std::span<std::uint8_t>, Lz4FrameError> decompress_with_length_into(
    std::span<const std::uint8_t> framed, std::size_t max_length, std::vector<std::uint8_t>& out);

}  // namespace core::state::history
