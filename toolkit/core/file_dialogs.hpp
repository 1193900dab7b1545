#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "toolkit/core/platform.hpp"

namespace toolkit::core {

/// The modal file dialogs alone: what a platform asks when something other
/// than the system answers its dialogs (tests answer them from a script,
/// `toolkit::testing::ScriptedDialogs`). Main thread; each call returns the
/// answer, as the platform's dialogs do.
class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  /// The chosen paths of an open-file dialog, empty when cancelled.
  virtual DialogAnswer<std::vector<std::filesystem::path>> pick_files(const PickFilesDialog& d) = 0;
  /// The chosen path of a save-file dialog, none when cancelled.
  virtual DialogAnswer<std::optional<std::filesystem::path>> save_file(const SaveFileDialog& d) = 0;
  /// The chosen folder of a folder picker, none when cancelled.
  virtual DialogAnswer<std::optional<std::filesystem::path>> pick_folder(const PickFolderDialog& d) = 0;
  // Each may instead answer that no dialog could be shown.
};

}  // namespace toolkit::core
