#include "core/model/codec/byte_source.hpp"

#include <algorithm>

namespace core::model::codec {

std::expected<std::span<const std::uint8_t>, IoError> MemorySource::next_chunk() {
  if (handed_out_) return std::span<const std::uint8_t>{};
  handed_out_ = true;
  return bytes_;
}

std::expected<BufferedFileSource, IoError> BufferedFileSource::open(const std::filesystem::path& path,
                                                                   std::size_t capacity) {
  auto file = FileHandle::open_for_reading(path);
  if (!file) return std::unexpected(file.error());
  return BufferedFileSource(std::move(*file), capacity);
}

BufferedFileSource::BufferedFileSource(FileHandle file, std::size_t capacity)
    : file_(std::move(file)), buffer_(std::max<std::size_t>(capacity, 1)) {}

std::expected<std::span<const std::uint8_t>, IoError> BufferedFileSource::peek() {
  if (begin_ == end_) {
    auto n = file_.read_some(buffer_);
    if (!n) return std::unexpected(n.error());
    begin_ = 0;
    end_ = *n;
  }
  return std::span<const std::uint8_t>(buffer_.data() + begin_, end_ - begin_);
}

std::expected<std::span<const std::uint8_t>, IoError> BufferedFileSource::next_chunk() {
  auto chunk = peek();
  if (chunk) begin_ = end_;
  return chunk;
}

}  // namespace core::model::codec
