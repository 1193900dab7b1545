#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string_view>

#include "application/history/history_entry.hpp"
#include "filesys/file_error.hpp"
#include "filesys/persistent_file.hpp"

namespace application::history {

/// Why a history folder could not be measured.
enum class HistoryFolderError : std::uint8_t {
  Missing,       // the folder does not exist or cannot be examined
  NotADirectory, // something other than a folder has its name
};

/// The on-disk folders of history entries: "history" / <entry folder> in the
/// process's private temporary folder. The path is rebuilt by every call.
/// All operations may run on any thread.
class HistoryFolder {
 public:
  /// How snapshot files in entry folders are replaced: renamed into place
  /// whole but never flushed to disk, since the folders never outlive the
  /// run (removed at quit, swept at the next start-up) and a flush per file
  /// would cost every recorded step.
  static constexpr filesys::Durability kFileDurability = filesys::Durability::Scratch;

  /// The folder holding every entry folder: <private temp>/"history".
  /// Errors: the OS error of making the private temporary folder.
  static std::expected<std::filesystem::path, filesys::IoError> root();

  /// Creates the entry's folder with every missing parent (an existing folder
  /// is success) and returns its full path, to which recorders append their
  /// file names. Errors: the OS error; EINVAL when the entry's folder is not
  /// a single plain name.
  static std::expected<std::filesystem::path, filesys::IoError> create(const HistoryEntry& entry);

  /// Measures the entry's folder: the sizes of all files below it, links
  /// neither counted nor followed, saturating at 2^64 - 1; unreadable
  /// subfolders and entries are skipped. Stores the total in
  /// `entry.size_on_disk`. When the folder is missing or not a folder, stores
  /// 0 and fails.
  static std::expected<void, HistoryFolderError> disk_size(HistoryEntry& entry);

  /// Deletes the folder `folder_name` with all its content if it exists.
  /// Only a single plain name is accepted: a name with a separator, "." or
  /// ".." (anything that would leave the history folder) is ignored. Every
  /// error is dropped; nothing is reported.
  static void remove(std::string_view folder_name);
};

/// True when `name` is one plain folder name (no separator, not empty, not
/// "." or ".."). Pure.
bool is_plain_folder_name(std::string_view name);

}  // namespace application::history
