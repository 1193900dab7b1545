#pragma once

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "toolkit/core/file_dialogs.hpp"
#include "toolkit/core/platform.hpp"

namespace toolkit::testing {

/// A file dialog the toolkit asked for, with its options.
using DialogRequest = std::variant<core::PickFilesDialog, core::SaveFileDialog, core::PickFolderDialog>;

/// File dialogs answered from a script: each kind of dialog takes the next
/// queued answer of its kind, in order, and a dialog with no answer left is
/// cancelled; once `make_unavailable` was called, every dialog answers that
/// it could not be shown, as on a system without a dialog service. Every
/// dialog asked for is kept with its options. The fake
/// platform of headless tests answers its dialogs with it; the program's
/// window tests hand one to the SDL3 platform (`Sdl3Platform::file_dialogs`,
/// through `launcher::LaunchOptions::file_dialogs`), so the real click path
/// reaches a scripted answer. Main thread (the test's; the program's main
/// thread when it runs in the test process).
class ScriptedDialogs : public core::FileDialogs {
 public:
  /// Queues the answer of the next open-file dialog (empty: cancelled).
  void answer_pick_files(std::vector<std::filesystem::path> paths) { pick_files_answers_.push_back(std::move(paths)); }
  /// Queues the answer of the next save-file dialog (none: cancelled).
  void answer_save_file(std::optional<std::filesystem::path> path) { save_file_answers_.push_back(std::move(path)); }
  /// Queues the answer of the next folder picker (none: cancelled).
  void answer_pick_folder(std::optional<std::filesystem::path> path) { folder_answers_.push_back(std::move(path)); }
  /// From now on no dialog can be shown, for `reason`.
  void make_unavailable(std::string reason) { unavailable_ = core::DialogUnavailable{std::move(reason)}; }

  core::DialogAnswer<std::vector<std::filesystem::path>> pick_files(const core::PickFilesDialog& d) override;
  core::DialogAnswer<std::optional<std::filesystem::path>> save_file(const core::SaveFileDialog& d) override;
  core::DialogAnswer<std::optional<std::filesystem::path>> pick_folder(const core::PickFolderDialog& d) override;

  std::vector<DialogRequest> dialogs;  ///< every dialog asked for, with its options, in order

 private:
  // The next answer of `answers`, or that no dialog can be shown.
  template <class T>
  core::DialogAnswer<T> next_answer(std::deque<T>& answers);

  std::optional<core::DialogUnavailable> unavailable_;
  std::deque<std::vector<std::filesystem::path>> pick_files_answers_;
  std::deque<std::optional<std::filesystem::path>> save_file_answers_;
  std::deque<std::optional<std::filesystem::path>> folder_answers_;
};

}  // namespace toolkit::testing
