#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <vector>

#include "core/model/codec/file_handle.hpp"
#include "core/model/codec/io_error.hpp"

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

/// Reads an open file through a buffer (64 KiB for documents, 8 KiB for
/// snapshots).
class BufferedFileSource final : public ByteSource {
 public:
  static constexpr std::size_t kDocumentCapacity = 64 * 1024;
  static constexpr std::size_t kSnapshotCapacity = 8 * 1024;

  /// Opens `path` for reading. Errors: the file system's error.
  static std::expected<BufferedFileSource, IoError> open(const std::filesystem::path& path,
                                                         std::size_t capacity);
  /// Reads from an open file (ownership taken).
  BufferedFileSource(FileHandle file, std::size_t capacity);

  /// Fills the buffer when it is empty and shows the buffered bytes without
  /// consuming them (at most one read of the file). Used to look at the
  /// first bytes of a file before choosing how to decode it. Errors: the
  /// file's error.
  std::expected<std::span<const std::uint8_t>, IoError> peek();
  std::expected<std::span<const std::uint8_t>, IoError> next_chunk() override;

 private:
  FileHandle file_;
  std::vector<std::uint8_t> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

}  // namespace core::model::codec
