#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <vector>

#include "core/model/codec/io_error.hpp"
#include "filesys/buffered_reader.hpp"
#include "filesys/file_error.hpp"
#include "filesys/persistent_file.hpp"

// Where a ValueDecoder's bytes come from. A source hands out its data in
// chunks; one source belongs to one reader on one thread.
namespace core::model::codec {

/// The one operation of every byte source.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  /// Gives the next run of bytes; the bytes of the previous call count as
  /// consumed and their view becomes invalid. An empty run means the data has
  /// ended. Errors: the source's own I/O error (interruptions are retried
  /// inside the source).
  virtual std::expected<std::span<const std::uint8_t>, IoError> next_chunk() = 0;

  /// True when the source can put its next bytes straight into memory of
  /// the caller's (`read_direct`) instead of handing out a chunk of its own
  /// that the caller would copy (a decompressor).
  virtual bool reads_direct() const { return false; }
  /// Only when `reads_direct`: puts the next bytes into `out`, returning how
  /// many (at least one while data remains, 0 once it has ended); the bytes
  /// of the previous chunk count as consumed. Errors as `next_chunk`.
  virtual std::expected<std::size_t, IoError> read_direct(std::span<std::uint8_t> out);
};

/// Reads from bytes in memory, which the caller keeps alive.
class MemorySource final : public ByteSource {
 public:
  /// Reads `bytes`, handed out as one chunk.
  explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::expected<std::span<const std::uint8_t>, IoError> next_chunk() override;

 private:
  std::span<const std::uint8_t> bytes_;
  bool handed_out_ = false;
};

/// Reads a file through the file layer's buffered reader (64 KiB for
/// documents, 8 KiB for snapshots): the codec's one way into a file.
class BufferedFileSource final : public ByteSource {
 public:
  static constexpr std::size_t kDocumentCapacity = 64 * 1024;
  static constexpr std::size_t kSnapshotCapacity = 8 * 1024;

  /// Opens `file` for reading (an embedded file reads as empty). Errors: the
  /// file layer's `FileNotFound` (missing, or not a regular file) and
  /// `FileSystemPermissionDenied`.
  static std::expected<BufferedFileSource, filesys::FileError> open(const filesys::PersistentFile& file,
                                                                    std::size_t capacity);
  /// Reads through a reader of the file layer (ownership taken).
  explicit BufferedFileSource(std::unique_ptr<filesys::BufferedReader> reader);
  BufferedFileSource(BufferedFileSource&&) noexcept;
  BufferedFileSource& operator=(BufferedFileSource&&) noexcept;
  ~BufferedFileSource() override;

  /// Fills the buffer when it is empty and shows the buffered bytes without
  /// consuming them (at most one read of the file). Used to look at the
  /// first bytes of a file before choosing how to decode it. Errors: the
  /// file's error.
  std::expected<std::span<const std::uint8_t>, IoError> peek();
  std::expected<std::span<const std::uint8_t>, IoError> next_chunk() override;

 private:
  std::unique_ptr<filesys::BufferedReader> reader_;
  std::size_t handed_out_ = 0;  // bytes of the last chunk, consumed at the next call
};

/// The codec's I/O error for an error of the file layer: the same text; kind
/// OutOfMemory for ENOMEM, Other otherwise.
IoError io_error_from_file_layer(const filesys::IoError& error);

}  // namespace core::model::codec
