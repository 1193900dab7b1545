/*
 * Wraps a POSIX descriptor so that one handle at a time closes it, and turns failed system calls
 * into IoError. The open calls and both transfer loops retry on EINTR.
 */
#include "core/model/codec/file_handle.hpp"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace core::model::codec {

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  // Without this check a self-assignment would close the descriptor and then keep its dead number.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

FileHandle::~FileHandle() {
  if (fd_ >= 0) ::close(fd_);
}

int FileHandle::release() {
  int fd = fd_;
  // With -1 left behind, the destructor closes nothing.
  fd_ = -1;
  return fd;
}

std::expected<FileHandle, IoError> FileHandle::open_for_reading(const std::filesystem::path& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(io_error_from_errno(errno));
  return FileHandle(fd);
}

std::expected<FileHandle, IoError> FileHandle::create_for_writing(const std::filesystem::path& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(io_error_from_errno(errno));
  return FileHandle(fd);
}

std::expected<void, IoError> FileHandle::write_all(std::span<const std::uint8_t> bytes) {
  // An empty span succeeds without a system call.
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(io_error_from_errno(errno));
    }
    if (n == 0) return std::unexpected(IoError{IoErrorKind::WriteZero, "writer will not accept any more data"});
    // Drops what was taken: if 4 of 10 bytes were written, the next round starts at the fifth with
    // 6 left.
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

std::expected<std::size_t, IoError> FileHandle::read_some(std::span<std::uint8_t> into) {
  for (;;) {
    ssize_t n = ::read(fd_, into.data(), into.size());
    // A short count is returned as it is, so callers must loop for more.
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return std::unexpected(io_error_from_errno(errno));
  }
}

}  // namespace core::model::codec
