/*
 * Bounds a run's snapshot storage: start-up brings the private temporary folder into being,
 * quitting deletes the history root.
 */
#include "core/state/history/history_folders.hpp"

#include <system_error>

#include "application/history/history_folder.hpp"
#include "filesys/temp_folder.hpp"

namespace core::state::history {

std::expected<void, FileError> sweep_stale_history_folders() {
  if (!filesys::private_temp_dir()) return std::unexpected(FileError::Kind::FileSystemPermissionDenied);
  return {};
}

void remove_history_folders() {
  auto root = application::history::HistoryFolder::root();
  if (!root) return;
  // With an error code, a failed delete does not throw.
  std::error_code ec;
  std::filesystem::remove_all(*root, ec);
}

}  // namespace core::state::history
