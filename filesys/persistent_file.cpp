#include "filesys/persistent_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <string_view>
#include <utility>
#include <fmt/format.h>

#include "filesys/document_path.hpp"
#include "filesys/read_into.hpp"
#include "filesys/text.hpp"
#include "support/reserve_mapped.hpp"

namespace filesys {
namespace fs = std::filesystem;

namespace {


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

// Opens a regular file for reading. Errors: the errno of opening, EISDIR for
// a folder, EINVAL for anything else that is not a regular file (a device or
// a pipe is never a file the application reads as a whole; O_NONBLOCK keeps a
// FIFO from hanging the open).
std::expected<int, int> open_regular(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::unexpected(errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    return std::unexpected(err);
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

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

// How much a durable writer writes before it starts the write-back of it.
constexpr std::uint64_t kWriteBackStep = 8u << 20;

// The process id in a temporary file name of ours, ".<name>.<pid>-<n>.tmp",
// or 0 when `entry` is not one.
pid_t temp_file_owner(std::string_view entry) {
  if (entry.size() < 9 || entry.front() != '.' || !entry.ends_with(".tmp")) return 0;
  const std::string_view stem = entry.substr(0, entry.size() - 4);  // ".<name>.<pid>-<n>"
  const auto dash = stem.rfind('-');
  const auto dot = stem.rfind('.', dash);
  if (dash == std::string_view::npos || dot == std::string_view::npos || dot == 0 || dot + 1 >= dash ||
      dash + 1 >= stem.size())
    return 0;
  const std::string_view pid_text = stem.substr(dot + 1, dash - dot - 1);
  const std::string_view count_text = stem.substr(dash + 1);
  auto all_digits = [](std::string_view t) {
    return !t.empty() && t.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (!all_digits(pid_text) || !all_digits(count_text)) return 0;
  pid_t pid = 0;
  const auto [end, ec] = std::from_chars(pid_text.data(), pid_text.data() + pid_text.size(), pid);
  if (ec != std::errc() || end != pid_text.data() + pid_text.size() || pid <= 0) return 0;
  return pid;
}

// Removes the temporary files that writes of ours left in `folder` when
// their process died half-way. Only files whose process is gone go: another
// running instance may be writing its own right now. A process id that was
// used again since keeps its file until that process ends, which errs on the
// side of keeping. Failures are ignored: this is tidying, not the write.
void remove_stale_temp_files(const fs::path& folder) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return;
  const pid_t self = ::getpid();
  while (const dirent* entry = ::readdir(dir)) {
    const pid_t owner = temp_file_owner(entry->d_name);
    if (owner == 0 || owner == self) continue;
    if (::kill(owner, 0) == 0 || errno != ESRCH) continue;
    ::unlinkat(::dirfd(dir), entry->d_name, 0);
  }
  ::closedir(dir);
}

// Makes a rename in `folder` durable: the folder's own entry list is synced.
// Folders that cannot be synced (some file systems refuse) are left as they
// are; only an I/O error is reported, as the replaced file may be lost.
std::expected<void, IoError> sync_folder(const fs::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return {};
  const int result = ::fsync(fd);
  const int err = errno;
  ::close(fd);
  if (result != 0 && err == EIO) return std::unexpected(IoError::from_errno(err));
  return {};
}

}  // namespace

SharedPath make_shared_path(fs::path path) {
  return std::make_shared<const fs::path>(std::move(path));
}

// ---------------------------------------------------------------------------
// AtomicFileWriter

AtomicFileWriter::AtomicFileWriter(int fd, fs::path temp, fs::path target, Durability durability)
    : fd_(fd), temp_(std::move(temp)), target_(std::move(target)), durability_(durability) {}

AtomicFileWriter::AtomicFileWriter(AtomicFileWriter&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      temp_(std::move(other.temp_)),
      target_(std::move(other.target_)),
      durability_(other.durability_),
      written_(other.written_),
      written_back_(other.written_back_) {}

AtomicFileWriter& AtomicFileWriter::operator=(AtomicFileWriter&& other) noexcept {
  if (this != &other) {
    discard();
    fd_ = std::exchange(other.fd_, -1);
    temp_ = std::move(other.temp_);
    target_ = std::move(other.target_);
    durability_ = other.durability_;
    written_ = other.written_;
    written_back_ = other.written_back_;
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

std::expected<AtomicFileWriter, IoError> AtomicFileWriter::create(const fs::path& target, Durability durability) {
  const fs::path real = resolve_write_target(target);
  // Keep the permissions of the file being replaced, whatever the umask
  // says; a new file gets the usual 0666 less the umask (applied by open).
  std::optional<mode_t> kept_mode;
  struct stat st {};
  if (::stat(real.c_str(), &st) == 0 && S_ISREG(st.st_mode)) kept_mode = st.st_mode & 07777;

  const fs::path folder = real.parent_path();
  if (durability == Durability::Durable) remove_stale_temp_files(folder);
  const std::string name = real.filename().native();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path temp =
        folder / fmt::format(".{}.{}-{}.tmp", name, ::getpid(), g_temp_counter.fetch_add(1));
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kept_mode.value_or(0666));
    if (fd >= 0) {
      if (kept_mode) ::fchmod(fd, *kept_mode);
      return AtomicFileWriter(fd, temp, real, durability);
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
  written_ += bytes.size();
  if (durability_ == Durability::Durable && written_ - written_back_ >= kWriteBackStep) {
    // Left alone, the kernel writes a large file back only when `commit`
    // asks for it, and the save then waits for all of it. Started now, the
    // write-back runs while the rest is produced. A failure here is no
    // failure of the write: `commit`'s flush reports what matters.
    ::sync_file_range(fd_, static_cast<off_t>(written_back_), static_cast<off_t>(written_ - written_back_),
                      SYNC_FILE_RANGE_WRITE);
    written_back_ = written_;
  }
  return {};
}

std::expected<void, IoError> AtomicFileWriter::commit() {
  if (fd_ < 0) return std::unexpected(IoError::from_errno(EBADF));
  const bool durable = durability_ == Durability::Durable;
  // The data must be on disk before the rename makes it the file's content,
  // or a crash could leave the new name pointing at missing blocks.
  if (durable && ::fsync(fd_) != 0) {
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
  // Without this a crash soon after could bring back the old name's entry.
  if (!durable) return {};
  return sync_folder(target_.parent_path());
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

std::expected<void, IoError> PersistentFile::write(std::span<const std::uint8_t> bytes,
                                                   Durability durability) const {
  if (!is_file_system())
    return std::unexpected(IoError{std::make_error_code(std::errc::operation_not_supported),
                                   "Cannot write to non-filesystem PersistentFile"});
  auto writer = AtomicFileWriter::create(*path_, durability);
  if (!writer) return std::unexpected(writer.error());
  if (auto w = writer->write(bytes); !w) return w;
  return writer->commit();
}

std::expected<AtomicFileWriter, IoError> PersistentFile::file_writer(Durability durability) const {
  if (!is_file_system())
    return std::unexpected(IoError{std::make_error_code(std::errc::operation_not_supported),
                                   "Cannot get file writer for non-filesystem PersistentFile"});
  return AtomicFileWriter::create(*path_, durability);
}

std::expected<std::unique_ptr<BufferedReader>, FileError> PersistentFile::reader(std::size_t capacity) const {
  if (!is_file_system()) return BufferedReader::make_empty();
  auto fd = open_regular(*path_);
  if (!fd) return std::unexpected(FileError(read_error_kind(fd.error())));
  return std::make_unique<BufferedReader>(std::make_unique<FdSource>(*fd), capacity);
}

namespace {

// Opens a file to be read whole, with the errors `read_bytes` reports.
std::expected<int, IoError> open_whole(const fs::path& path) {
  auto fd = open_regular(path);
  if (!fd && fd.error() == EINVAL)
    return std::unexpected(IoError{std::make_error_code(std::errc::invalid_argument), "not a regular file"});
  if (!fd) return std::unexpected(IoError::from_errno(fd.error()));
  return *fd;
}

// Reads per call at most this much, so that the room each read fills is
// still in the cache when it is filled.
constexpr std::size_t kReadRun = std::size_t{4} << 20;

}  // namespace

std::expected<std::vector<std::uint8_t>, IoError> PersistentFile::read_bytes() const {
  std::vector<std::uint8_t> bytes;
  if (!is_file_system()) return bytes;
  auto fd = open_whole(*path_);
  if (!fd) return std::unexpected(fd.error());
  FdSource source(*fd);
  // The size is a hint only; the reads decide the length. The room (one byte
  // more, so that the end shows without growing) is mapped up front, with huge
  // pages where the kernel has them: a large file's buffer would otherwise be
  // faulted in one small page at a time.
  struct stat st {};
  if (::fstat(*fd, &st) == 0 && st.st_size > 0 && static_cast<std::uint64_t>(st.st_size) < (std::uint64_t{1} << 34))
    support::reserve_mapped(bytes, static_cast<std::size_t>(st.st_size) + 1);
  // The file is read straight into the list, a few MiB per read, so that
  // the bytes are copied once.
  for (;;) {
    if (bytes.size() == bytes.capacity()) bytes.reserve(std::max(bytes.capacity() * 2, kReadBufferSize));
    const std::size_t filled = bytes.size();
    const std::size_t room = std::min(bytes.capacity() - filled, kReadRun);
    bytes.resize(filled + room);
    auto n = source.read_some(std::span<std::uint8_t>(bytes.data() + filled, room));
    if (!n) return std::unexpected(n.error());
    bytes.resize(filled + *n);
    if (*n == 0) return bytes;
  }
}

std::expected<std::size_t, IoError> read_into(const PersistentFile& file, std::vector<std::uint8_t>& buffer) {
  if (!file.is_file_system()) return 0;
  auto fd = open_whole(file.path());
  if (!fd) return std::unexpected(fd.error());
  FdSource source(*fd);
  // Room for the whole file and one byte more (the end then shows without
  // growing); a list that has it already is used as it is, untouched.
  struct stat st {};
  if (::fstat(*fd, &st) == 0 && st.st_size > 0 && static_cast<std::uint64_t>(st.st_size) < (std::uint64_t{1} << 34) &&
      buffer.size() <= static_cast<std::size_t>(st.st_size))
    buffer.resize(static_cast<std::size_t>(st.st_size) + 1);
  std::size_t filled = 0;
  for (;;) {
    if (filled == buffer.size()) buffer.resize(std::max(buffer.size() * 2, PersistentFile::kReadBufferSize));
    const std::size_t room = std::min(buffer.size() - filled, kReadRun);
    auto n = source.read_some(std::span<std::uint8_t>(buffer.data() + filled, room));
    if (!n) return std::unexpected(n.error());
    if (*n == 0) return filled;
    filled += *n;
  }
}

std::vector<std::uint8_t> PersistentFile::read_bytes_or_empty() const {
  auto bytes = read_bytes();
  if (!bytes) return {};
  return std::move(*bytes);
}

bool PersistentFile::exists() const {
  if (!is_file_system()) return true;
  struct stat st {};
  return ::stat(path_->c_str(), &st) == 0;
}

std::string file_stem_of(const fs::path& path) {
  if (path.native() == "..") return "..";
  const auto last = final_component(path);
  if (!last) return "";
  const auto dot = last->rfind('.');
  if (dot == std::string::npos || dot == 0) return to_text_lossy(*last);
  return to_text_lossy(std::string_view(*last).substr(0, dot));
}

std::string PersistentFile::file_stem() const { return file_stem_of(*path_); }

std::string PersistentFile::debug_string() const {
  return fmt::format("PersistentFile {{ source: {}({}) }}",
                     is_file_system() ? "FileSystem" : "Embedded",
                     quote_debug(path_to_text(*path_)));
}

}  // namespace filesys
