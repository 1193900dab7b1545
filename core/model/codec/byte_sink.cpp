/*
 * Buffers or collects encoded bytes in memory or on their way to a file. The memory sink keeps its
 * fill level only as a pointer into its storage, so bytes placed in the window and bytes passed to
 * write are counted alike. The file sink gathers small runs, sends them on in order, and remembers
 * a failure until finish decides whether the temporary file may replace the target. The limited
 * sink cuts a run short at a fixed total and reports its preset error.
 */
#include "core/model/codec/byte_sink.hpp"

#include <algorithm>
#include <cstring>

#include "core/model/codec/byte_source.hpp"

namespace core::model::codec {

std::expected<void, IoError> MemorySink::write(std::span<const std::uint8_t> bytes) {
  // size() is the distance from the start of the storage to window_next_, so it has to be read
  // before a resize can move the storage.
  const std::size_t used = size();
  if (bytes.size() > storage_.size() - used) {
    // Doubling keeps appends amortised constant.
    storage_.resize(std::max({storage_.size() * 2, used + bytes.size(), std::size_t{256}}));
    window_end_ = storage_.data() + storage_.size();
  }
  // Set again on each call because growing may have moved the storage. With 250 of 256 bytes used,
  // a run of 10 grows it to 512 and lands at offset 250.
  window_next_ = storage_.data() + used;
  if (!bytes.empty()) std::memcpy(window_next_, bytes.data(), bytes.size());
  window_next_ += bytes.size();
  return {};
}

std::vector<std::uint8_t> MemorySink::take_bytes() {
  // Cuts off the unwritten tail while the pointers still match the storage.
  storage_.resize(size());
  std::vector<std::uint8_t> out = std::move(storage_);
  storage_ = {};
  window_next_ = window_end_ = nullptr;
  return out;
}

std::expected<void, IoError> FailingSink::write(std::span<const std::uint8_t> bytes) {
  // Taking the smaller of the two keeps the unsigned subtraction from wrapping. With limit 10 and
  // 8 bytes held, a run of 5 leaves room for 2, keeps those 2 and fails.
  std::size_t room = limit_ - std::min(limit_, bytes_.size());
  std::size_t taken = std::min(room, bytes.size());
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(taken));
  if (taken < bytes.size()) return std::unexpected(error_);
  return {};
}

std::expected<BufferedFileSink, IoError> BufferedFileSink::create(const filesys::PersistentFile& file,
                                                                  std::size_t capacity,
                                                                  filesys::Durability durability) {
  auto writer = file.file_writer(durability);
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
  // Stays set for the life of the sink, so a finish after a lost run cannot commit.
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
  // With capacity 8192 and 8000 bytes waiting, a run of 300 flushes first and is then buffered; a
  // run of 9000 flushes and goes straight to the file. Flushing first keeps the bytes in order.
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
