/*
 * Each dialog is first noted in `dialogs`, then answered by `next_answer` from the queue of its
 * own kind.
 */
#include "toolkit/testing/scripted_dialogs.hpp"

namespace toolkit::testing {

template <class T>
core::DialogAnswer<T> ScriptedDialogs::next_answer(std::deque<T>& answers) {
  // Checked before the queue, so answers already scripted are neither used nor removed.
  if (unavailable_) return std::unexpected(*unavailable_);
  // `T{}` is an empty path list or an empty optional, which both stand for a cancelled dialog.
  if (answers.empty()) return T{};
  T out = std::move(answers.front());
  answers.pop_front();
  return out;
}

core::DialogAnswer<std::vector<std::filesystem::path>> ScriptedDialogs::pick_files(const core::PickFilesDialog& d) {
  dialogs.emplace_back(d);
  return next_answer(pick_files_answers_);
}

core::DialogAnswer<std::optional<std::filesystem::path>> ScriptedDialogs::save_file(const core::SaveFileDialog& d) {
  dialogs.emplace_back(d);
  return next_answer(save_file_answers_);
}

core::DialogAnswer<std::optional<std::filesystem::path>> ScriptedDialogs::pick_folder(const core::PickFolderDialog& d) {
  dialogs.emplace_back(d);
  return next_answer(folder_answers_);
}

}  // namespace toolkit::testing
