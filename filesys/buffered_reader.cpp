/*
 * Serves reads out of one fixed buffer, where the range from pos_ to end_ holds bytes fetched but
 * not yet handed out. fill_buf asks the source for more only once that range is empty, and consume
 * moves pos_ forward. The other reads are built on this pair, apart from large ones that go
 * straight to the source, so calls can be mixed without losing or repeating bytes. A count of 0
 * from the source is taken as the end of data.
 */
#include "filesys/buffered_reader.hpp"

#include <algorithm>
#include <cstring>

#include "support/text.hpp"

namespace filesys {
namespace {

class EmptySource final : public ByteSource {
 public:
  std::expected<std::size_t, IoError> read_some(std::span<std::uint8_t>) override { return 0; }
};


}  // namespace

// At least one byte of room is kept: with an empty buffer the source would be asked for nothing,
// and its 0 would look like the end of data.
BufferedReader::BufferedReader(std::unique_ptr<ByteSource> source, std::size_t capacity)
    : source_(std::move(source)), buffer_(std::max<std::size_t>(capacity, 1)) {}

std::unique_ptr<BufferedReader> BufferedReader::make_empty() {
  return std::make_unique<BufferedReader>(std::make_unique<EmptySource>(), 8192);
}

std::expected<std::span<const std::uint8_t>, IoError> BufferedReader::fill_buf() {
  if (pos_ >= end_) {
    auto n = source_->read_some(buffer_);
    if (!n) return std::unexpected(n.error());
    // The positions change only after a successful read, so after an error the range is still
    // empty and the next call asks the source again.
    pos_ = 0;
    end_ = *n;
  }
  return std::span<const std::uint8_t>(buffer_.data() + pos_, end_ - pos_);
}

// The clamp keeps pos_ from passing end_, which the subtraction in fill_buf relies on. With pos_
// 10 and end_ 12, consuming 5 gives 12.
void BufferedReader::consume(std::size_t n) { pos_ = std::min(end_, pos_ + n); }

std::expected<std::size_t, IoError> BufferedReader::read(std::span<std::uint8_t> out) {
  if (out.empty()) return 0;
  // Large reads with an empty buffer bypass it, as a buffered reader should.
  if (pos_ >= end_ && out.size() >= buffer_.size()) return source_->read_some(out);
  // One fill at most, so short counts are normal: with 3 bytes buffered, a request for 10 gets 3.
  // Callers that need more must loop.
  auto buf = fill_buf();
  if (!buf) return std::unexpected(buf.error());
  const std::size_t n = std::min(out.size(), buf->size());
  if (n > 0) std::memcpy(out.data(), buf->data(), n);
  consume(n);
  return n;
}

std::expected<std::size_t, IoError> BufferedReader::read_vectored(
    std::span<const std::span<std::uint8_t>> outs) {
  std::size_t total = 0;
  for (auto out : outs) {
    std::size_t filled = 0;
    // An empty span skips this loop, so the 0 that read gives for it is not mistaken for the end
    // of data.
    while (filled < out.size()) {
      auto n = read(out.subspan(filled));
      if (!n) return std::unexpected(n.error());
      // Two spans of 4 over 6 bytes end here with total 4 and filled 2, giving 6.
      if (*n == 0) return total + filled;
      filled += *n;
    }
    total += filled;
  }
  return total;
}

std::expected<std::size_t, IoError> BufferedReader::read_to_end(std::vector<std::uint8_t>& out) {
  std::size_t total = 0;
  for (;;) {
    auto buf = fill_buf();
    // After an error the bytes appended so far stay in `out`, but their count is not reported.
    if (!buf) return std::unexpected(buf.error());
    if (buf->empty()) return total;
    out.insert(out.end(), buf->begin(), buf->end());
    total += buf->size();
    consume(buf->size());
  }
}

std::expected<std::size_t, IoError> BufferedReader::read_to_string(std::string& out) {
  // Gathered apart from `out`, so that a character split across two fills is checked whole and a
  // failure leaves `out` as it was.
  std::vector<std::uint8_t> bytes;
  auto n = read_to_end(bytes);
  if (!n) return std::unexpected(n.error());
  if (!support::is_valid_utf8(bytes))
    return std::unexpected(IoError{std::make_error_code(std::errc::illegal_byte_sequence),
                                   "stream did not contain valid UTF-8"});
  out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return *n;
}

std::expected<void, IoError> BufferedReader::read_exact(std::span<std::uint8_t> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    auto n = read(out.subspan(filled));
    if (!n) return std::unexpected(n.error());
    if (*n == 0)
      return std::unexpected(
          IoError{std::make_error_code(std::errc::io_error), "failed to fill whole buffer"});
    filled += *n;
  }
  return {};
}

std::expected<bool, IoError> BufferedReader::has_data_left() {
  auto buf = fill_buf();
  if (!buf) return std::unexpected(buf.error());
  // Nothing is consumed: bytes fetched by this check stay in the buffer for the next read.
  return !buf->empty();
}

std::expected<std::size_t, IoError> BufferedReader::read_until(std::uint8_t delimiter,
                                                               std::vector<std::uint8_t>& out) {
  std::size_t total = 0;
  for (;;) {
    auto buf = fill_buf();
    if (!buf) return std::unexpected(buf.error());
    if (buf->empty()) return total;
    auto it = std::find(buf->begin(), buf->end(), delimiter);
    const bool found = it != buf->end();
    // The delimiter is counted in. For "ab\ncd" and '\n' the match is at 2, so n is 3 and "cd"
    // stays buffered. Without a match n is the whole range and the loop refills.
    const std::size_t n = static_cast<std::size_t>(it - buf->begin()) + (found ? 1 : 0);
    out.insert(out.end(), buf->begin(), buf->begin() + static_cast<std::ptrdiff_t>(n));
    consume(n);
    total += n;
    if (found) return total;
  }
}

std::expected<std::size_t, IoError> BufferedReader::skip_until(std::uint8_t delimiter) {
  std::size_t total = 0;
  for (;;) {
    auto buf = fill_buf();
    if (!buf) return std::unexpected(buf.error());
    if (buf->empty()) return total;
    auto it = std::find(buf->begin(), buf->end(), delimiter);
    const bool found = it != buf->end();
    const std::size_t n = static_cast<std::size_t>(it - buf->begin()) + (found ? 1 : 0);
    // Dropped without being stored, so a long skip needs no more memory than the buffer.
    consume(n);
    total += n;
    if (found) return total;
  }
}

std::expected<std::size_t, IoError> BufferedReader::read_line(std::string& out) {
  std::vector<std::uint8_t> bytes;
  // A newline byte is never part of a longer UTF-8 character, so cutting here splits none. The
  // "\n" is kept: a blank line returns 1, and 0 means the end of data.
  auto n = read_until('\n', bytes);
  if (!n) return std::unexpected(n.error());
  // The line is consumed by now, so after this failure the next call starts at the following line.
  if (!support::is_valid_utf8(bytes))
    return std::unexpected(IoError{std::make_error_code(std::errc::illegal_byte_sequence),
                                   "stream did not contain valid UTF-8"});
  out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return *n;
}

}  // namespace filesys
