#include "filesys/temp_folder.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace filesys {
namespace fs = std::filesystem;

namespace {

std::mutex g_mutex;
// One private folder per temporary folder seen: a process whose TMPDIR
// changes (tests do that) gets a folder in each.
std::map<fs::path, fs::path> g_folders;

fs::path system_temp_dir() {
  std::error_code ec;
  fs::path t = fs::temp_directory_path(ec);
  if (ec || t.empty()) t = "/tmp";
  return t;
}

enum class Check { Ours, Missing, Foreign };

Check check_ours(const fs::path& p) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return errno == ENOENT ? Check::Missing : Check::Foreign;
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 0077) != 0)
    return Check::Foreign;
  return Check::Ours;
}

constexpr std::string_view kPrefix = "quoda-";
constexpr std::size_t kSuffixLength = 6;  // mkdtemp's XXXXXX
constexpr const char* kLockName = "lock";

// Each private folder holds a "lock" file that its process keeps locked
// (flock) for as long as it runs; the lock dies with the process. The file is
// locked under a temporary name and renamed into place, so a "lock" that can
// be locked by someone else always means its owner has gone.
bool lock_folder(const fs::path& folder) {
  const fs::path pending = folder / ".lock-pending";
  const int fd = ::open(pending.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
      ::rename(pending.c_str(), (folder / kLockName).c_str()) != 0) {
    ::close(fd);
    ::unlink(pending.c_str());
    return false;
  }
  // The descriptor stays open for the life of the process, on purpose.
  return true;
}

// Removes the private folders of earlier runs of this user that have ended
// (their lock can be taken). Folders without a lock file, of other users, or
// not named like ours are left alone.
void sweep_stale_folders(const fs::path& base) {
  DIR* d = ::opendir(base.c_str());
  if (d == nullptr) return;
  std::vector<fs::path> stale;
  while (dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (!name.starts_with(kPrefix) || name.size() != kPrefix.size() + kSuffixLength) continue;
    const fs::path folder = base / std::string(name);
    if (check_ours(folder) != Check::Ours) continue;
    const int fd = ::open((folder / kLockName).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) stale.push_back(folder);
    ::close(fd);
  }
  ::closedir(d);
  for (const auto& folder : stale) {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
}

}  // namespace

std::expected<fs::path, IoError> private_temp_dir() {
  const fs::path base = system_temp_dir();
  std::lock_guard lock(g_mutex);
  if (auto it = g_folders.find(base); it != g_folders.end()) {
    switch (check_ours(it->second)) {
      case Check::Ours: return it->second;
      case Check::Foreign: return std::unexpected(IoError::from_errno(EPERM));
      case Check::Missing: g_folders.erase(it); break;
    }
  }
  sweep_stale_folders(base);
  // mkdtemp creates the folder with mode 0700 under a name nobody can guess
  // or claim beforehand.
  std::string templ = (base / "quoda-XXXXXX").native();
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) == nullptr) return std::unexpected(IoError::from_errno(errno));
  fs::path made(buf.data());
  if (!lock_folder(made)) {
    const int err = errno;
    std::error_code ec;
    fs::remove_all(made, ec);
    return std::unexpected(IoError::from_errno(err != 0 ? err : EIO));
  }
  g_folders[base] = made;
  return made;
}

}  // namespace filesys
