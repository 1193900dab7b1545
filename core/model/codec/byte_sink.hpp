#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <vector>

#include "core/model/codec/io_error.hpp"
#include "filesys/persistent_file.hpp"

// Where a ValueEncoder's bytes go. A sink either accepts a whole run of bytes
// or fails with an I/O error; it never reports success after taking only
// part of a run. Every sink belongs to one writer on one thread.
namespace core::model::codec {

/// The one operation of every byte sink.
///
/// A sink that can never fail may also offer a window of memory that the
/// encoder fills directly, without a call per value: the bytes placed in
/// [window_next_, window_end_) count as written, in order, before anything
/// that `write` takes later. Sinks that can fail offer none, so that every
/// byte they refuse is refused by a call the encoder can attribute (marker
/// or data).
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  /// Takes all of `bytes` or fails with the sink's I/O error.
  virtual std::expected<void, IoError> write(std::span<const std::uint8_t> bytes) = 0;

 protected:
  std::uint8_t* window_next_ = nullptr;
  std::uint8_t* window_end_ = nullptr;

 private:
  friend class ValueEncoder;
};

/// Appends to a growable byte buffer in memory. Never fails (a buffer that
/// cannot grow is out of memory, which ends the program like any other
/// allocation of a writer).
class MemorySink final : public ByteSink {
 public:
  MemorySink() = default;
  MemorySink(const MemorySink&) = delete;
  MemorySink& operator=(const MemorySink&) = delete;

  std::expected<void, IoError> write(std::span<const std::uint8_t> bytes) override;
  /// The bytes written so far; valid until the next write or `clear`.
  std::span<const std::uint8_t> bytes() const { return {storage_.data(), size()}; }
  /// Moves the written bytes out (no copy), leaving the sink empty.
  std::vector<std::uint8_t> take_bytes();
  /// Empties the sink and keeps its memory for the next value.
  void clear() { window_next_ = storage_.data(); }

 private:
  std::size_t size() const { return static_cast<std::size_t>(window_next_ - storage_.data()); }

  // Sized to its whole capacity: the window is the part past what was written.
  std::vector<std::uint8_t> storage_;
};

/// Accepts `limit` bytes, then fails every write with `error`. The bytes of
/// the run that crosses the limit are kept up to the limit. For exercising
/// the failure paths of writers.
class FailingSink final : public ByteSink {
 public:
  FailingSink(std::size_t limit, IoError error) : limit_(limit), error_(std::move(error)) {}
  std::expected<void, IoError> write(std::span<const std::uint8_t> bytes) override;
  /// The bytes accepted before the failure.
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  std::size_t limit_;
  IoError error_;
  std::vector<std::uint8_t> bytes_;
};

/// A buffer (8 KiB unless told otherwise) in front of the file layer's atomic
/// replace: the bytes go to a temporary file beside the target, and `finish`
/// writes out the buffer and puts the file in the target's place. A write
/// that fits into the free room is copied there; otherwise the buffer is
/// written out first, and a write at least as large as the whole buffer then
/// goes to the file directly. A sink dropped without a successful `finish`
/// leaves the target as it was.
class BufferedFileSink final : public ByteSink {
 public:
  static constexpr std::size_t kDefaultCapacity = 8 * 1024;

  /// Starts replacing `file`, made to last as `durability` says (see the
  /// file layer). Errors: the file layer's error of creating the temporary
  /// file; "Cannot get file writer for non-filesystem PersistentFile" for an
  /// embedded file.
  static std::expected<BufferedFileSink, IoError> create(
      const filesys::PersistentFile& file, std::size_t capacity = kDefaultCapacity,
      filesys::Durability durability = filesys::Durability::Durable);
  BufferedFileSink(BufferedFileSink&&) noexcept;
  BufferedFileSink& operator=(BufferedFileSink&&) noexcept;
  ~BufferedFileSink() override;

  std::expected<void, IoError> write(std::span<const std::uint8_t> bytes) override;
  /// Writes out what is left in the buffer and replaces the target. After a
  /// failure of any write the target is never replaced. Errors: the file's.
  std::expected<void, IoError> finish();

 private:
  BufferedFileSink(filesys::AtomicFileWriter writer, std::size_t capacity);
  std::expected<void, IoError> flush_buffer();
  std::expected<void, IoError> write_through(std::span<const std::uint8_t> bytes);

  std::unique_ptr<filesys::AtomicFileWriter> writer_;
  std::vector<std::uint8_t> buffer_;
  std::size_t capacity_;
  bool failed_ = false;
};

}  // namespace core::model::codec
