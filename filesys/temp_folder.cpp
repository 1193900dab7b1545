#include "filesys/temp_folder.hpp"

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
  // mkdtemp creates the folder with mode 0700 under a name nobody can guess
  // or claim beforehand.
  std::string templ = (base / "quoda-XXXXXX").native();
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) == nullptr) return std::unexpected(IoError::from_errno(errno));
  fs::path made(buf.data());
  g_folders[base] = made;
  return made;
}

}  // namespace filesys
