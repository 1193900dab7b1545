#include "core/model/codec/byte_sink.hpp"

#include <algorithm>
#include <cstring>

#include "core/model/codec/byte_source.hpp"

namespace core::model::codec {

std::expected<void, IoError> MemorySink::write(std::span<const std::uint8_t> bytes) {
  const std::size_t used = size();
  const std::size_t room = static_cast<std::size_t>(window_end_ - window_next_);
  if (bytes.size() > room) {
    // Doubling keeps appends amortised constant; the new memory is not
    // cleared, as every byte of it is written before it is read.
    const std::size_t capacity = used + room;
    const std::size_t grown = std::max({capacity * 2, used + bytes.size(), std::size_t{256}});
    auto data = std::make_unique_for_overwrite<std::uint8_t[]>(grown);
    if (used > 0) std::memcpy(data.get(), data_.get(), used);
    data_ = std::move(data);
    window_next_ = data_.get() + used;
    window_end_ = data_.get() + grown;
  }
  if (!bytes.empty()) std::memcpy(window_next_, bytes.data(), bytes.size());
  window_next_ += bytes.size();
  return {};
}

std::vector<std::uint8_t> MemorySink::take_bytes() {
  std::vector<std::uint8_t> out(bytes().begin(), bytes().end());
  clear();
  return out;
}

std::expected<void, IoError> FailingSink::write(std::span<const std::uint8_t> bytes) {
  std::size_t room = limit_ - std::min(limit_, bytes_.size());
  std::size_t taken = std::min(room, bytes.size());
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(taken));
  if (taken < bytes.size()) return std::unexpected(error_);
  return {};
}

std::expected<BufferedFileSink, IoError> BufferedFileSink::create(const filesys::PersistentFile& file,
                                                                  std::size_t capacity) {
  auto writer = file.file_writer();
  if (!writer) return std::unexpected(io_error_from_file_layer(writer.error()));
  return BufferedFileSink(std::move(*writer), capacity);
}

BufferedFileSink::BufferedFileSink(filesys::AtomicFileWriter writer, std::size_t capacity)
    : writer_(std::make_unique<filesys::AtomicFileWriter>(std::move(writer))),
      capacity_(std::max<std::size_t>(capacity, 1)) {
  buffer_.reserve(capacity_);
}

BufferedFileSink::BufferedFileSink(BufferedFileSink&&) noexcept = default;
BufferedFileSink& BufferedFileSink::operator=(BufferedFileSink&&) noexcept = default;
BufferedFileSink::~BufferedFileSink() = default;

std::expected<void, IoError> BufferedFileSink::write_through(std::span<const std::uint8_t> bytes) {
  auto written = writer_->write(bytes);
  if (written) return {};
  failed_ = true;
  return std::unexpected(io_error_from_file_layer(written.error()));
}

std::expected<void, IoError> BufferedFileSink::flush_buffer() {
  if (buffer_.empty()) return {};
  auto written = write_through(buffer_);
  // The buffer is emptied even on failure: what the file refused is not
  // offered again, so a later write cannot duplicate bytes.
  buffer_.clear();
  return written;
}

std::expected<void, IoError> BufferedFileSink::write(std::span<const std::uint8_t> bytes) {
  if (buffer_.size() + bytes.size() > capacity_) {
    if (auto flushed = flush_buffer(); !flushed) return flushed;
  }
  if (bytes.size() >= capacity_) return write_through(bytes);
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  return {};
}

std::expected<void, IoError> BufferedFileSink::finish() {
  if (auto flushed = flush_buffer(); !flushed) return flushed;
  // A file that missed bytes must not take the target's place.
  if (failed_) return std::unexpected(IoError{IoErrorKind::Other, "an earlier write failed"});
  auto committed = writer_->commit();
  if (!committed) return std::unexpected(io_error_from_file_layer(committed.error()));
  return {};
}

}  // namespace core::model::codec
