#pragma once

#include <array>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "toolkit/core/platform.hpp"

namespace toolkit::testing {

/// A file dialog the toolkit asked for, with its options.
using DialogRequest = std::variant<core::PickFilesDialog, core::SaveFileDialog, core::PickFolderDialog>;

/// The platform of headless tests: records what the toolkit asks of the operating
/// system and answers file dialogs from scripted answers, in order; a dialog with
/// no answer left is cancelled. Main thread (the test's).
class FakePlatform : public core::Platform {
 public:
  /// Queues the answer of the next open-file dialog (empty: cancelled).
  void answer_pick_files(std::vector<std::filesystem::path> paths) { pick_files_answers_.push_back(std::move(paths)); }
  /// Queues the answer of the next save-file dialog (none: cancelled).
  void answer_save_file(std::optional<std::filesystem::path> path) { save_file_answers_.push_back(std::move(path)); }
  /// Queues the answer of the next folder picker (none: cancelled).
  void answer_pick_folder(std::optional<std::filesystem::path> path) { folder_answers_.push_back(std::move(path)); }

  void start_text_input(core::Lu x0, core::Lu y0, core::Lu x1, core::Lu y1) override;
  void stop_text_input() override { text_input.reset(); }
  std::optional<std::string> clipboard_text() override { return clipboard; }
  void set_clipboard_text(std::string_view text) override { clipboard = std::string(text); }
  void set_cursor(std::uint32_t kind) override { cursors.push_back(kind); }
  void set_window_title(std::string_view t) override { title = std::string(t); }
  void set_pen_interface(std::uint8_t choice) override { pen_interface = choice; }
  void request_redraw() override { ++redraws; }
  void open_url(std::string_view url) override { log.push_back("url:" + std::string(url)); }
  std::vector<std::filesystem::path> pick_files(const core::PickFilesDialog& d) override;
  std::optional<std::filesystem::path> save_file(const core::SaveFileDialog& d) override;
  std::optional<std::filesystem::path> pick_folder(const core::PickFolderDialog& d) override;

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
  std::vector<DialogRequest> dialogs;  ///< every dialog asked for, with its options

 private:
  std::deque<std::vector<std::filesystem::path>> pick_files_answers_;
  std::deque<std::optional<std::filesystem::path>> save_file_answers_;
  std::deque<std::optional<std::filesystem::path>> folder_answers_;
};

}  // namespace toolkit::testing
