/*
 * Builds a chain of heap-held layers: a byte source at the bottom, a Zstandard stream where the
 * first bytes call for one, and a ValueDecoder on top. Both create overloads supply the bottom
 * layer and its first bytes, and stack() adds the rest.
 */
#include "core/model/codec/document_stream.hpp"

namespace core::model::codec {

std::expected<DocumentStream, DocumentStreamFailure> DocumentStream::create(BufferedFileSource reader) {
  DocumentStream result;
  auto file = std::make_unique<BufferedFileSource>(std::move(reader));
  auto first = file->peek();
  if (!first) return std::unexpected(DocumentStreamFailure{DocumentStreamFailure::Kind::FillFailed, first.error()});
  const std::span<const std::uint8_t> start = *first;
  // Only the pointer moves; the reader keeps its address, so what `start` views inside it is not
  // relocated.
  result.bottom_ = std::move(file);
  return stack(std::move(result), start);
}

std::expected<DocumentStream, DocumentStreamFailure> DocumentStream::create(std::span<const std::uint8_t> bytes) {
  DocumentStream result;
  result.bottom_ = std::make_unique<MemorySource>(bytes);
  return stack(std::move(result), bytes);
}

std::expected<DocumentStream, DocumentStreamFailure> DocumentStream::stack(DocumentStream result,
                                                                          std::span<const std::uint8_t> first) {
  // The decoder reads the bottom source directly unless a decompressor takes its place below.
  ByteSource* bytes = result.bottom_.get();
  if (is_zstandard_start(first)) {
    auto stream = ZstdSource::create(*result.bottom_);
    if (!stream)
      return std::unexpected(
          DocumentStreamFailure{DocumentStreamFailure::Kind::DecompressorUnavailable, stream.error()});
    result.stream_ = std::make_unique<ZstdSource>(std::move(*stream));
    bytes = result.stream_.get();
  }
  result.decoder_ = std::make_unique<ValueDecoder>(*bytes, DecodeOptions{.human_readable = true});
  return result;
}

}  // namespace core::model::codec
