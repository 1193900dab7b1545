#include "core/model/codec/document_stream.hpp"

namespace core::model::codec {

std::expected<DocumentStream, DocumentStreamFailure> DocumentStream::create(BufferedFileSource reader) {
  DocumentStream result;
  result.file_ = std::make_unique<BufferedFileSource>(std::move(reader));
  auto first = result.file_->peek();
  if (!first) return std::unexpected(DocumentStreamFailure{DocumentStreamFailure::Kind::FillFailed, first.error()});
  ByteSource* bytes = result.file_.get();
  if (is_zstandard_start(*first)) {
    auto stream = ZstdSource::create(*result.file_);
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
