/*
 * Stacks a file reader, a Zstandard stream and a ValueDecoder, each built over the heap-held layer
 * before it. Decompression is unconditional here, with no look at the first bytes.
 */
#include "core/model/codec/snapshot_decoder.hpp"

namespace core::model::codec {

std::expected<SnapshotDecoder, IoError> SnapshotDecoder::open(const filesys::PersistentFile& file) {
  auto reader = BufferedFileSource::open(file, BufferedFileSource::kSnapshotCapacity);
  // The file layer's error type differs from IoError, so only its text is carried over, under kind
  // Other.
  if (!reader) return std::unexpected(IoError{IoErrorKind::Other, reader.error().debug_string()});
  return open(std::move(*reader));
}

std::expected<SnapshotDecoder, IoError> SnapshotDecoder::open(BufferedFileSource reader) {
  SnapshotDecoder result;
  result.file_ = std::make_unique<BufferedFileSource>(std::move(reader));
  auto stream = ZstdSource::create(*result.file_);
  if (!stream) return std::unexpected(stream.error());
  result.stream_ = std::make_unique<ZstdSource>(std::move(*stream));
  result.decoder_ = std::make_unique<ValueDecoder>(*result.stream_, DecodeOptions{.human_readable = true});
  return result;
}

}  // namespace core::model::codec
