/*
 * Turns the folder name of a history entry into a directory below the private temporary folder,
 * and creates, measures or deletes it. Each operation that takes a name checks it with
 * `is_plain_folder_name` before joining it to `root()`, because the joined path goes straight to
 * the file system. Nothing is cached between calls, so the disk is the only state they share. The
 * check and the later file calls are separate steps, so a folder may vanish in between and the
 * code has to tolerate that.
 */
#include "application/history/history_folder.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <limits>
#include <vector>

#include "filesys/temp_folder.hpp"

namespace application::history {
namespace fs = std::filesystem;

// A zero byte is refused because `c_str()` paths end there: "a\0b" would be examined as "a".
bool is_plain_folder_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::expected<fs::path, filesys::IoError> HistoryFolder::root() {
  auto base = filesys::private_temp_dir();
  if (!base) return std::unexpected(base.error());
  // Only joins the path; the "history" folder itself first appears when `create` makes an entry's
  // folder.
  return *base / "history";
}

std::expected<fs::path, filesys::IoError> HistoryFolder::create(const HistoryEntry& entry) {
  // `folder` is a public field, so it may have changed since `HistoryEntry::make` filled it.
  if (!is_plain_folder_name(entry.folder))
    return std::unexpected(filesys::IoError::from_errno(EINVAL));
  auto history = root();
  if (!history) return std::unexpected(history.error());
  fs::path path = *history / entry.folder;
  std::error_code ec;
  fs::create_directories(path, ec);
  // Only `ec` is tested: the returned bool is also false when the folder was already there.
  if (ec) return std::unexpected(filesys::IoError::from_code(ec));
  return path;
}

std::expected<void, HistoryFolderError> HistoryFolder::disk_size(HistoryEntry& entry) {
  // Cleared before the first check, so no failing return leaves an older size behind.
  entry.size_on_disk = 0;
  if (!is_plain_folder_name(entry.folder)) return std::unexpected(HistoryFolderError::Missing);
  auto history = root();
  if (!history) return std::unexpected(HistoryFolderError::Missing);
  const fs::path top = *history / entry.folder;
  struct stat st {};
  if (::stat(top.c_str(), &st) != 0) return std::unexpected(HistoryFolderError::Missing);
  if (!S_ISDIR(st.st_mode)) return std::unexpected(HistoryFolderError::NotADirectory);

  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t total = 0;
  // Folders still to be listed. The order of visits does not affect the sum, and deep nesting
  // costs heap memory instead of call depth.
  std::vector<fs::path> stack{top};
  while (!stack.empty()) {
    const fs::path dir = std::move(stack.back());
    stack.pop_back();
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) continue;  // unlistable folder: skipped
    // Stepping with an error code: an entry that cannot be read ends the
    // listing of that folder instead of throwing.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
      const fs::path& p = it->path();
      struct stat est {};
      if (::lstat(p.c_str(), &est) != 0) continue;  // vanished or unreadable
      if (S_ISLNK(est.st_mode)) continue;  // links are neither counted nor entered
      // A folder adds only its content; its own `st_size` is not counted.
      if (S_ISDIR(est.st_mode)) {
        stack.push_back(p);
        continue;
      }
      const auto size = static_cast<std::uint64_t>(est.st_size);
      // Compared before adding, since the sum could wrap: with `total` at kMax - 5 and a size of
      // 10, 10 > 5 gives kMax.
      total = size > kMax - total ? kMax : total + size;
    }
  }
  entry.size_on_disk = total;
  return {};
}

void HistoryFolder::remove(std::string_view folder_name) {
  // Joining "" would name the history folder itself, and joining an absolute path would replace
  // the base, so `remove_all` would delete far more than one entry.
  if (!is_plain_folder_name(folder_name)) return;
  auto history = root();
  if (!history) return;
  const fs::path path = *history / fs::path(folder_name);
  struct stat st {};
  // `lstat` also finds a dangling link, which `stat` would report as absent.
  if (::lstat(path.c_str(), &st) != 0) return;
  std::error_code ec;
  fs::remove_all(path, ec);  // dropped: a file in use or a vanished folder
}

}  // namespace application::history
