/*
 * Walks one folder and keeps the entries whose type matches the wanted one; both public functions
 * are this walk with a different filter.
 */
#include "filesys/listing.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace filesys {
namespace fs = std::filesystem;

namespace {

enum class Want { Files, Directories };

std::expected<std::vector<fs::path>, IoError> list(const SharedPath& folder, Want want) {
  // A null folder becomes an empty path, which opendir refuses, so the caller gets an error and
  // not an empty list. The reference keeps the temporary path alive.
  const fs::path& dir = folder ? *folder : fs::path();
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return std::unexpected(IoError::from_errno(errno));
  std::vector<fs::path> out;
  out.reserve(4);
  while (dirent* e = ::readdir(d)) {
    // Both names are folders, so they would otherwise turn up among the subfolders.
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    fs::path full = dir / e->d_name;
    struct stat st {};
    if (::stat(full.c_str(), &st) != 0) continue;  // broken link, vanished entry
    const bool keep = want == Want::Files ? S_ISREG(st.st_mode) : S_ISDIR(st.st_mode);
    if (keep) out.push_back(std::move(full));
  }
  ::closedir(d);
  return out;
}

}  // namespace

std::expected<std::vector<fs::path>, IoError> list_files(const SharedPath& folder) {
  return list(folder, Want::Files);
}

std::expected<std::vector<fs::path>, IoError> list_directories(const SharedPath& folder) {
  return list(folder, Want::Directories);
}

}  // namespace filesys
