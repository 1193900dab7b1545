#include "toolkit/testing/fake_platform.hpp"

namespace toolkit::testing {

namespace {

template <class T>
T next_answer(std::deque<T>& answers) {
  if (answers.empty()) return T{};
  T out = std::move(answers.front());
  answers.pop_front();
  return out;
}

}  // namespace

void FakePlatform::start_text_input(core::Lu x0, core::Lu y0, core::Lu x1, core::Lu y1) {
  text_input = std::array<core::Lu, 4>{x0, y0, x1, y1};
}

std::vector<std::filesystem::path> FakePlatform::pick_files(const core::PickFilesDialog& d) {
  log.push_back("pick_files");
  dialogs.emplace_back(d);
  return next_answer(pick_files_answers_);
}

std::optional<std::filesystem::path> FakePlatform::save_file(const core::SaveFileDialog& d) {
  log.push_back("save:" + d.title + ":" + d.default_name);
  dialogs.emplace_back(d);
  return next_answer(save_file_answers_);
}

std::optional<std::filesystem::path> FakePlatform::pick_folder(const core::PickFolderDialog& d) {
  log.push_back("folder:" + d.title);
  dialogs.emplace_back(d);
  return next_answer(folder_answers_);
}

}  // namespace toolkit::testing
