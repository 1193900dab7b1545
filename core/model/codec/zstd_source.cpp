/*
 * Decompresses a Zstandard stream piece by piece, pulling compressed chunks from another source
 * only when the last one is used up. Chunked and direct reads run the same loop and share its
 * input position and frame state, so they can be mixed, each going on where the other stopped. A
 * result of zero bytes means the end of the data.
 */
#include "core/model/codec/zstd_source.hpp"

#include <zstd.h>

namespace core::model::codec {

bool is_zstandard_start(std::span<const std::uint8_t> first_bytes) {
  if (first_bytes.size() < 4) return false;
  std::uint32_t magic = static_cast<std::uint32_t>(first_bytes[0]) | static_cast<std::uint32_t>(first_bytes[1]) << 8 |
                        static_cast<std::uint32_t>(first_bytes[2]) << 16 |
                        static_cast<std::uint32_t>(first_bytes[3]) << 24;
  return magic == 0xFD2FB528u || (magic >= 0x184D2A50u && magic <= 0x184D2A5Fu);
}

void ZstdSource::ContextDeleter::operator()(ZSTD_DCtx_s* context) const { ZSTD_freeDCtx(context); }

std::expected<ZstdSource, IoError> ZstdSource::create(ByteSource& compressed) {
  ZSTD_DCtx* context = ZSTD_createDCtx();
  if (context == nullptr) return std::unexpected(IoError{IoErrorKind::OutOfMemory, "cannot create a Zstandard decoder"});
  return ZstdSource(compressed, context);
}

ZstdSource::ZstdSource(ByteSource& compressed, ZSTD_DCtx_s* context)
    : compressed_(&compressed), context_(context), output_(ZSTD_DStreamOutSize()) {}

ZstdSource::ZstdSource(ZstdSource&&) noexcept = default;
ZstdSource& ZstdSource::operator=(ZstdSource&&) noexcept = default;
ZstdSource::~ZstdSource() = default;

std::expected<std::span<const std::uint8_t>, IoError> ZstdSource::next_chunk() {
  // The returned view points into `output_`, so the following call overwrites it.
  auto n = decompress_into(output_);
  if (!n) return std::unexpected(n.error());
  return std::span<const std::uint8_t>(output_.data(), *n);
}

std::expected<std::size_t, IoError> ZstdSource::read_direct(std::span<std::uint8_t> out) {
  // With no room no byte could ever arrive, and the loop would not return normally before the
  // input ended or failed.
  if (out.empty()) return 0;
  return decompress_into(out);
}

std::expected<std::size_t, IoError> ZstdSource::decompress_into(std::span<std::uint8_t> target) {
  // One pass may use up input without producing output, as for a skippable frame, so it repeats
  // until bytes arrive.
  for (;;) {
    if (input_.empty() && !input_ended_) {
      auto chunk = compressed_->next_chunk();
      if (!chunk) return std::unexpected(chunk.error());
      input_ = *chunk;
      if (input_.empty()) input_ended_ = true;
    }
    if (input_.empty()) {
      // The compressed data has ended: a clean end between frames is the end
      // of the decompressed data, anything else is a truncated stream.
      if (frame_complete_) return 0;
      return std::unexpected(IoError{IoErrorKind::UnexpectedEof, "incomplete frame"});
    }
    ZSTD_inBuffer in{input_.data(), input_.size(), 0};
    ZSTD_outBuffer out{target.data(), target.size(), 0};
    std::size_t code = ZSTD_decompressStream(context_.get(), &out, &in);
    // Unused input stays for the next call: if 60 of 100 bytes were consumed, the view keeps the
    // last 40.
    input_ = input_.subspan(in.pos);
    if (ZSTD_isError(code)) return std::unexpected(IoError{IoErrorKind::InvalidData, ZSTD_getErrorName(code)});
    // Zero means a frame is fully decoded and flushed.
    frame_complete_ = code == 0;
    if (out.pos > 0) return out.pos;
  }
}

}  // namespace core::model::codec
