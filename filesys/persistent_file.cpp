#include "filesys/persistent_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <utility>
#include <fmt/format.h>

#include "filesys/text.hpp"

namespace filesys {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kReadBufferSize = 65536;

class FdSource final : public ByteSource {
 public:
  explicit FdSource(int fd) : fd_(fd) {}
  ~FdSource() override { ::close(fd_); }
  FdSource(const FdSource&) = delete;
  FdSource& operator=(const FdSource&) = delete;

  std::expected<std::size_t, IoError> read_some(std::span<std::uint8_t> out) override {
    for (;;) {
      const ssize_t n = ::read(fd_, out.data(), out.size());
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) return std::unexpected(IoError::from_errno(errno));
    }
  }

 private:
  int fd_;
};

FileError::Kind read_error_kind(int err) {
  switch (err) {
    case EACCES:
    case EPERM:
    case EBUSY:
    case ETXTBSY:
    case EWOULDBLOCK:
      return FileError::Kind::FileSystemPermissionDenied;
    default:
      return FileError::Kind::FileNotFound;
  }
}

// The file a write replaces: the final target of a chain of symbolic links,
// so that a linked settings file stays linked.
fs::path resolve_write_target(const fs::path& target) {
  std::error_code ec;
  fs::path current = target;
  for (int hops = 0; hops < 40; ++hops) {
    if (!fs::is_symlink(current, ec)) return current;
    fs::path next = fs::read_symlink(current, ec);
    if (ec) return current;
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
  return current;
}

std::atomic<std::uint64_t> g_temp_counter{0};

}  // namespace

SharedPath make_shared_path(fs::path path) {
  return std::make_shared<const fs::path>(std::move(path));
}

// ---------------------------------------------------------------------------
// AtomicFileWriter

AtomicFileWriter::AtomicFileWriter(int fd, fs::path temp, fs::path target)
    : fd_(fd), temp_(std::move(temp)), target_(std::move(target)) {}

AtomicFileWriter::AtomicFileWriter(AtomicFileWriter&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      temp_(std::move(other.temp_)),
      target_(std::move(other.target_)) {}

AtomicFileWriter& AtomicFileWriter::operator=(AtomicFileWriter&& other) noexcept {
  if (this != &other) {
    discard();
    fd_ = std::exchange(other.fd_, -1);
    temp_ = std::move(other.temp_);
    target_ = std::move(other.target_);
  }
  return *this;
}

AtomicFileWriter::~AtomicFileWriter() { discard(); }

void AtomicFileWriter::discard() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  ::unlink(temp_.c_str());
}

std::expected<AtomicFileWriter, IoError> AtomicFileWriter::create(const fs::path& target) {
  const fs::path real = resolve_write_target(target);
  // Keep the permissions of the file being replaced; a new file gets the
  // usual 0666 less the umask (applied by open).
  mode_t mode = 0666;
  struct stat st {};
  if (::stat(real.c_str(), &st) == 0 && S_ISREG(st.st_mode)) mode = st.st_mode & 07777;

  const fs::path folder = real.parent_path();
  const std::string name = real.filename().native();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path temp =
        folder / fmt::format(".{}.{}-{}.tmp", name, ::getpid(), g_temp_counter.fetch_add(1));
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) {
      if (mode != 0666) ::fchmod(fd, mode);
      return AtomicFileWriter(fd, temp, real);
    }
    if (errno != EEXIST) return std::unexpected(IoError::from_errno(errno));
  }
  return std::unexpected(IoError::from_errno(EEXIST));
}

std::expected<void, IoError> AtomicFileWriter::write(std::span<const std::uint8_t> bytes) {
  if (fd_ < 0) return std::unexpected(IoError::from_errno(EBADF));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(IoError::from_errno(errno));
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

std::expected<void, IoError> AtomicFileWriter::commit() {
  if (fd_ < 0) return std::unexpected(IoError::from_errno(EBADF));
  // The data must be on disk before the rename makes it the file's content,
  // or a crash could leave the new name pointing at missing blocks.
  if (::fsync(fd_) != 0) {
    const int err = errno;
    discard();
    return std::unexpected(IoError::from_errno(err));
  }
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(temp_.c_str());
    return std::unexpected(IoError::from_errno(err));
  }
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp_.c_str());
    return std::unexpected(IoError::from_errno(err));
  }
  return {};
}

// ---------------------------------------------------------------------------
// PersistentFile

PersistentFile PersistentFile::embedded(fs::path path) {
  return PersistentFile(Source::Embedded, make_shared_path(std::move(path)));
}

PersistentFile PersistentFile::file_system(fs::path path) {
  return PersistentFile(Source::FileSystem, make_shared_path(std::move(path)));
}

PersistentFile PersistentFile::file_system(SharedPath path) {
  if (!path) path = make_shared_path({});
  return PersistentFile(Source::FileSystem, std::move(path));
}

std::expected<void, IoError> PersistentFile::write(std::span<const std::uint8_t> bytes) const {
  if (!is_file_system())
    return std::unexpected(IoError{std::make_error_code(std::errc::operation_not_supported),
                                   "Cannot write to non-filesystem PersistentFile"});
  auto writer = AtomicFileWriter::create(*path_);
  if (!writer) return std::unexpected(writer.error());
  if (auto w = writer->write(bytes); !w) return w;
  return writer->commit();
}

std::expected<AtomicFileWriter, IoError> PersistentFile::file_writer() const {
  if (!is_file_system())
    return std::unexpected(IoError{std::make_error_code(std::errc::operation_not_supported),
                                   "Cannot get file writer for non-filesystem PersistentFile"});
  return AtomicFileWriter::create(*path_);
}

std::expected<std::unique_ptr<BufferedReader>, FileError> PersistentFile::reader() const {
  if (!is_file_system()) return BufferedReader::make_empty();
  const int fd = ::open(path_->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::unexpected(FileError(read_error_kind(errno)));
  // A folder, a device or a pipe is not a file the application can read as
  // a whole; O_NONBLOCK above keeps a FIFO from hanging the open.
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::unexpected(FileError(FileError::Kind::FileNotFound));
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return std::make_unique<BufferedReader>(std::make_unique<FdSource>(fd), kReadBufferSize);
}

std::vector<std::uint8_t> PersistentFile::read_bytes() const {
  std::vector<std::uint8_t> bytes;
  if (!is_file_system()) return bytes;
  auto reader = this->reader();
  if (!reader) return bytes;
  // The size is a hint only; the read decides the length.
  struct stat st {};
  if (::stat(path_->c_str(), &st) == 0 && st.st_size > 0 && static_cast<std::uint64_t>(st.st_size) <= (std::uint64_t{1} << 34))
    bytes.reserve(static_cast<std::size_t>(st.st_size));
  if (!(*reader)->read_to_end(bytes)) bytes.clear();
  return bytes;
}

bool PersistentFile::exists() const {
  if (!is_file_system()) return true;
  struct stat st {};
  return ::stat(path_->c_str(), &st) == 0;
}

std::string file_stem_of(const fs::path& path) {
  if (path.native() == "..") return "..";
  // The last normal component: trailing separators and "." are skipped, a
  // trailing ".." or a root leaves none.
  std::string last;
  bool found = false;
  for (const auto& part : path) {
    const std::string& s = part.native();
    if (s.empty() || s == "." || s == "/") continue;
    if (s == "..") {
      found = false;
      last.clear();
      continue;
    }
    last = s;
    found = true;
  }
  if (!found) return "";
  const auto dot = last.rfind('.');
  if (dot == std::string::npos || dot == 0) return to_text_lossy(last);
  return to_text_lossy(std::string_view(last).substr(0, dot));
}

std::string PersistentFile::file_stem() const { return file_stem_of(*path_); }

std::string PersistentFile::debug_string() const {
  return fmt::format("PersistentFile {{ source: {}({}) }}",
                     is_file_system() ? "FileSystem" : "Embedded",
                     quote_debug(path_to_text(*path_)));
}

}  // namespace filesys
