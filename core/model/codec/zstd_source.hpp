#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <vector>

#include "core/model/codec/byte_source.hpp"
#include "core/model/codec/io_error.hpp"

struct ZSTD_DCtx_s;

// A Zstandard stream decoder as a byte source. Skippable frames are passed
// over, and frames that follow one another are decoded in turn. One reader,
// one thread.
namespace core::model::codec {

/// True when `first_bytes` starts with the Zstandard frame magic 0xFD2FB528
/// or a skippable-frame magic 0x184D2A50 to 0x184D2A5F (little-endian). Fewer
/// than four bytes are never a frame. Pure; any thread.
bool is_zstandard_start(std::span<const std::uint8_t> first_bytes);

/// Decompresses the bytes of another source, which must outlive it.
class ZstdSource final : public ByteSource {
 public:
  /// Builds the decompression context. Errors: the context cannot be made.
  static std::expected<ZstdSource, IoError> create(ByteSource& compressed);
  ZstdSource(ZstdSource&&) noexcept;
  ZstdSource& operator=(ZstdSource&&) noexcept;
  ~ZstdSource() override;

  /// The next decompressed bytes. Errors: the compressed source's error; a
  /// damaged stream (InvalidData with the library's text); compressed data
  /// that ends inside a frame (UnexpectedEof "incomplete frame").
  std::expected<std::span<const std::uint8_t>, IoError> next_chunk() override;
  /// Decompresses straight into `out`: large byte strings land in their
  /// final memory without passing through the stream's own buffer.
  bool reads_direct() const override { return true; }
  std::expected<std::size_t, IoError> read_direct(std::span<std::uint8_t> out) override;

 private:
  struct ContextDeleter {
    void operator()(ZSTD_DCtx_s* context) const;
  };
  ZstdSource(ByteSource& compressed, ZSTD_DCtx_s* context);
  // Decompresses into `out` until at least one byte arrived or the data ended.
  std::expected<std::size_t, IoError> decompress_into(std::span<std::uint8_t> out);

  ByteSource* compressed_;
  std::unique_ptr<ZSTD_DCtx_s, ContextDeleter> context_;
  std::span<const std::uint8_t> input_;
  std::vector<std::uint8_t> output_;
  bool input_ended_ = false;
  bool frame_complete_ = true;
};

}  // namespace core::model::codec
