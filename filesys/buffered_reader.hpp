#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "filesys/file_error.hpp"

namespace filesys {

/// A source of bytes under a `BufferedReader`: returns up to `out.size()`
/// bytes, 0 at the end of data.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::expected<std::size_t, IoError> read_some(std::span<std::uint8_t> out) = 0;
};

/// A buffered input stream over a `ByteSource` with the usual buffered-input
/// operations. Owned by one thread at a time.
class BufferedReader {
 public:
  /// `capacity` is the buffer size in bytes (at least 1).
  BufferedReader(std::unique_ptr<ByteSource> source, std::size_t capacity);

  /// A stream with no data (for embedded files): an 8 KiB buffer over nothing.
  static std::unique_ptr<BufferedReader> make_empty();

  std::size_t capacity() const { return buffer_.size(); }

  /// Reads up to `out.size()` bytes; 0 only at the end of data.
  std::expected<std::size_t, IoError> read(std::span<std::uint8_t> out);
  /// Fills the spans in order as far as data goes; returns the byte count.
  std::expected<std::size_t, IoError> read_vectored(std::span<const std::span<std::uint8_t>> outs);
  /// Appends everything left to `out`; returns the byte count appended.
  std::expected<std::size_t, IoError> read_to_end(std::vector<std::uint8_t>& out);
  /// Appends everything left to `out` as text; fails (appending nothing) when
  /// the bytes are not valid UTF-8.
  std::expected<std::size_t, IoError> read_to_string(std::string& out);
  /// Fills `out` exactly; an early end of data fails with "failed to fill
  /// whole buffer" (the bytes read are then consumed).
  std::expected<void, IoError> read_exact(std::span<std::uint8_t> out);
  /// The buffered bytes, refilling the buffer first when it is empty; an
  /// empty span means end of data. Valid until the next call.
  std::expected<std::span<const std::uint8_t>, IoError> fill_buf();
  /// Marks `n` buffered bytes (at most those `fill_buf` showed) as read.
  void consume(std::size_t n);
  /// True when at least one more byte can be read.
  std::expected<bool, IoError> has_data_left();
  /// Appends bytes to `out` up to and including `delimiter` or the end.
  std::expected<std::size_t, IoError> read_until(std::uint8_t delimiter,
                                                 std::vector<std::uint8_t>& out);
  /// Skips bytes up to and including `delimiter` or the end; returns the count.
  std::expected<std::size_t, IoError> skip_until(std::uint8_t delimiter);
  /// Appends one line (up to and including "\n", or to the end) to `out`.
  std::expected<std::size_t, IoError> read_line(std::string& out);

 private:
  std::unique_ptr<ByteSource> source_;
  std::vector<std::uint8_t> buffer_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
};

}  // namespace filesys
