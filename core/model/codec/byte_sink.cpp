#include "core/model/codec/byte_sink.hpp"

#include <algorithm>

namespace core::model::codec {

std::expected<void, IoError> MemorySink::write(std::span<const std::uint8_t> bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return {};
}

std::expected<void, IoError> FailingSink::write(std::span<const std::uint8_t> bytes) {
  std::size_t room = limit_ - std::min(limit_, bytes_.size());
  std::size_t taken = std::min(room, bytes.size());
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(taken));
  if (taken < bytes.size()) return std::unexpected(error_);
  return {};
}

std::expected<BufferedFileSink, IoError> BufferedFileSink::create(const std::filesystem::path& path,
                                                                  std::size_t capacity) {
  auto file = FileHandle::create_for_writing(path);
  if (!file) return std::unexpected(file.error());
  return BufferedFileSink(std::move(*file), capacity);
}

BufferedFileSink::BufferedFileSink(FileHandle file, std::size_t capacity)
    : file_(std::move(file)), capacity_(std::max<std::size_t>(capacity, 1)) {
  buffer_.reserve(capacity_);
}

std::expected<void, IoError> BufferedFileSink::flush_buffer() {
  if (buffer_.empty()) return {};
  auto written = file_.write_all(buffer_);
  // The buffer is emptied even on failure: what the file refused is not
  // offered again, so a later write cannot duplicate bytes.
  buffer_.clear();
  return written;
}

std::expected<void, IoError> BufferedFileSink::write(std::span<const std::uint8_t> bytes) {
  if (buffer_.size() + bytes.size() > capacity_) {
    if (auto flushed = flush_buffer(); !flushed) return flushed;
  }
  if (bytes.size() >= capacity_) return file_.write_all(bytes);
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  return {};
}

std::expected<void, IoError> BufferedFileSink::finish() { return flush_buffer(); }

}  // namespace core::model::codec
