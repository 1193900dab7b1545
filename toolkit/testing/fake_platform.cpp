/*
 * Notes the text input area and each dialog request, then leaves the dialog's answer to the
 * `ScriptedDialogs` base.
 */
#include "toolkit/testing/fake_platform.hpp"

namespace toolkit::testing {

void FakePlatform::start_text_input(core::Lu x0, core::Lu y0, core::Lu x1, core::Lu y1) {
  text_input = std::array<core::Lu, 4>{x0, y0, x1, y1};
}

core::DialogAnswer<std::vector<std::filesystem::path>> FakePlatform::pick_files(const core::PickFilesDialog& d) {
  // Logged first, so a cancelled dialog leaves its line too.
  log.push_back("pick_files");
  // The qualified name reaches the base; a plain call would recurse into this override.
  return ScriptedDialogs::pick_files(d);
}

core::DialogAnswer<std::optional<std::filesystem::path>> FakePlatform::save_file(const core::SaveFileDialog& d) {
  log.push_back("save:" + d.title + ":" + d.default_name);
  return ScriptedDialogs::save_file(d);
}

core::DialogAnswer<std::optional<std::filesystem::path>> FakePlatform::pick_folder(const core::PickFolderDialog& d) {
  log.push_back("folder:" + d.title);
  return ScriptedDialogs::pick_folder(d);
}

}  // namespace toolkit::testing
