/*
 * Feeds a decoder with runs of bytes from memory or from a file. The file source lends out views
 * of its reader's buffer, so it defers consuming a chunk until the next call, when the caller is
 * done with it.
 */
#include "core/model/codec/byte_source.hpp"

namespace core::model::codec {

std::expected<std::size_t, IoError> ByteSource::read_direct(std::span<std::uint8_t>) {
  // An error rather than a count of 0, which would read as the end of the data.
  return std::unexpected(IoError{IoErrorKind::Other, "the source hands out chunks only"});
}

std::expected<std::span<const std::uint8_t>, IoError> MemorySource::next_chunk() {
  // The second call gives the empty run that marks the end.
  if (handed_out_) return std::span<const std::uint8_t>{};
  handed_out_ = true;
  return bytes_;
}

// The file sink uses this mapping too, for errors of creating, writing and committing.
IoError io_error_from_file_layer(const filesys::IoError& error) {
  if (error.code == std::errc::not_enough_memory) return {IoErrorKind::OutOfMemory, error.message};
  return {IoErrorKind::Other, error.message};
}

std::expected<BufferedFileSource, filesys::FileError> BufferedFileSource::open(const filesys::PersistentFile& file,
                                                                              std::size_t capacity) {
  auto reader = file.reader(capacity);
  if (!reader) return std::unexpected(reader.error());
  return BufferedFileSource(std::move(*reader));
}

BufferedFileSource::BufferedFileSource(std::unique_ptr<filesys::BufferedReader> reader) : reader_(std::move(reader)) {}
BufferedFileSource::BufferedFileSource(BufferedFileSource&&) noexcept = default;
BufferedFileSource& BufferedFileSource::operator=(BufferedFileSource&&) noexcept = default;
BufferedFileSource::~BufferedFileSource() = default;

std::expected<std::span<const std::uint8_t>, IoError> BufferedFileSource::peek() {
  // Releases the chunk lent by the last next_chunk before asking for more. Zeroing the count makes
  // repeated peeks consume nothing, so a next_chunk after a peek hands out the bytes just seen.
  reader_->consume(handed_out_);
  handed_out_ = 0;
  auto buffered = reader_->fill_buf();
  if (!buffered) return std::unexpected(io_error_from_file_layer(buffered.error()));
  return *buffered;
}

std::expected<std::span<const std::uint8_t>, IoError> BufferedFileSource::next_chunk() {
  auto chunk = peek();
  // Recorded only on success; after an error the count stays 0 and the next call consumes nothing.
  if (chunk) handed_out_ = chunk->size();
  return chunk;
}

}  // namespace core::model::codec
