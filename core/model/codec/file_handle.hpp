#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>

#include "core/model/codec/io_error.hpp"

// An owned POSIX file descriptor with the read and write loops the sinks and
// sources share: interrupted calls are repeated, partial writes continue.
// Used by one thread at a time.
namespace core::model::codec {

class FileHandle {
 public:
  FileHandle() = default;
  /// Takes ownership of `fd` (closed on destruction; -1 for none).
  explicit FileHandle(int fd) : fd_(fd) {}
  FileHandle(FileHandle&& other) noexcept : fd_(other.release()) {}
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle();

  /// Opens `path` for reading. Errors: the system's error.
  static std::expected<FileHandle, IoError> open_for_reading(const std::filesystem::path& path);
  /// Creates or truncates `path` for writing (mode 0644 before the umask).
  static std::expected<FileHandle, IoError> create_for_writing(const std::filesystem::path& path);

  /// Writes every byte, repeating partial and interrupted writes. A write
  /// that takes no bytes fails with WriteZero "writer will not accept any
  /// more data".
  std::expected<void, IoError> write_all(std::span<const std::uint8_t> bytes);
  /// Reads at most `into.size()` bytes; 0 means end of file. Interrupted
  /// reads are repeated.
  std::expected<std::size_t, IoError> read_some(std::span<std::uint8_t> into);

  /// The descriptor (-1 when none); still owned by the handle.
  int fd() const { return fd_; }
  /// Gives up ownership and returns the descriptor.
  int release();

 private:
  int fd_ = -1;
};

}  // namespace core::model::codec
