#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/core/platform.hpp"
#include "toolkit/testing/scripted_dialogs.hpp"

namespace toolkit::testing {

/// The platform of headless tests: records what the toolkit asks of the operating
/// system and answers file dialogs from scripted answers, in order (its
/// `ScriptedDialogs` part: `answer_pick_files`, `answer_save_file`,
/// `answer_pick_folder`, and `dialogs`, every dialog asked for); a dialog with
/// no answer left is cancelled. Main thread (the test's).
class FakePlatform : public core::Platform, public ScriptedDialogs {
 public:
  void start_text_input(core::Lu x0, core::Lu y0, core::Lu x1, core::Lu y1) override;
  void stop_text_input() override { text_input.reset(); }
  std::optional<std::string> clipboard_text() override { return clipboard; }
  void set_clipboard_text(std::string_view text) override { clipboard = std::string(text); }
  void set_cursor(std::uint32_t kind) override { cursors.push_back(kind); }
  void set_window_title(std::string_view t) override { title = std::string(t); }
  void set_pen_interface(std::uint8_t choice) override { pen_interface = choice; }
  void request_redraw() override { ++redraws; }
  void open_url(std::string_view url) override { log.push_back("url:" + std::string(url)); }
  core::DialogAnswer<std::vector<std::filesystem::path>> pick_files(const core::PickFilesDialog& d) override;
  core::DialogAnswer<std::optional<std::filesystem::path>> save_file(const core::SaveFileDialog& d) override;
  core::DialogAnswer<std::optional<std::filesystem::path>> pick_folder(const core::PickFolderDialog& d) override;

  /// Text input area (absolute logical units: x0, y0, x1, y1) while text input is on.
  std::optional<std::array<core::Lu, 4>> text_input;
  std::optional<std::string> clipboard;
  std::vector<std::uint32_t> cursors;  ///< every cursor set, in order
  std::string title;
  std::optional<std::uint8_t> pen_interface;
  int redraws = 0;
  /// One line per link and dialog: "url:<url>", "pick_files", "save:<title>:<name>",
  /// "folder:<title>".
  std::vector<std::string> log;
};

}  // namespace toolkit::testing
