#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/core/units.hpp"

namespace toolkit::core {

/// Cursor kinds handed to `Platform::set_cursor` (the platform's system cursors).
enum class CursorKind : std::uint32_t {
  Default = 0,
  PointingHand = 1,
  Text = 2,
  Crosshair = 3,
  ResizeHorizontal = 4,
  ResizeVertical = 5,
  NotAllowed = 6,
};

/// Options of the open-file dialog: one filter per extension.
struct PickFilesDialog {
  std::vector<std::string> extensions;
  std::optional<std::filesystem::path> start_folder;
  bool multiple = false;
};

/// Options of the save-file dialog.
struct SaveFileDialog {
  std::string title;  ///< empty: the platform's own title
  std::string default_name;
  std::optional<std::filesystem::path> start_folder;
};

/// Options of the folder picker.
struct PickFolderDialog {
  std::string title;  ///< empty: the platform's own title
  std::optional<std::filesystem::path> start_folder;
};

/// A file dialog that could not be shown at all (the system has no dialog
/// service, or the service failed): the system's reason, for the log and
/// the notice's detail.
struct DialogUnavailable {
  std::string reason;
  bool operator==(const DialogUnavailable&) const = default;
};

/// What a file dialog gives: the user's choice (empty or none when the
/// user cancelled), or that no dialog could be shown.
template <class T>
using DialogAnswer = std::expected<T, DialogUnavailable>;

/// The operating-system services the toolkit asks for: text input, clipboard,
/// cursor, window title, redraw requests and the modal file dialogs. The SDL3 back
/// end implements it; tests implement a fake. Every operation defaults to doing
/// nothing (dialogs: cancelled). Main thread only; dialogs block until closed.
class Platform {
 public:
  virtual ~Platform() = default;

  /// Starts text input (input-method composition) for the rectangle from
  /// (x0, y0) to (x1, y1), absolute logical units.
  virtual void start_text_input(Lu x0, Lu y0, Lu x1, Lu y1) { (void)x0, (void)y0, (void)x1, (void)y1; }
  /// Stops text input.
  virtual void stop_text_input() {}
  /// The clipboard's text, or none when it holds no text.
  virtual std::optional<std::string> clipboard_text() { return std::nullopt; }
  /// Replaces the clipboard's text.
  virtual void set_clipboard_text(std::string_view text) { (void)text; }
  /// Sets the mouse cursor (`CursorKind` values; 7 and above do nothing).
  virtual void set_cursor(std::uint32_t kind) { (void)kind; }
  /// Sets the window title.
  virtual void set_window_title(std::string_view title) { (void)title; }
  /// Chooses the pen interface (0 WinTab, 1 Windows Ink).
  virtual void set_pen_interface(std::uint8_t choice) { (void)choice; }
  /// Asks for another frame soon.
  virtual void request_redraw() {}
  /// Shows the open-file dialog; the chosen paths, empty when cancelled.
  virtual DialogAnswer<std::vector<std::filesystem::path>> pick_files(const PickFilesDialog& d) {
    (void)d;
    return {};
  }
  /// Shows the save-file dialog; the chosen path, none when cancelled.
  virtual DialogAnswer<std::optional<std::filesystem::path>> save_file(const SaveFileDialog& d) {
    (void)d;
    return std::nullopt;
  }
  /// Shows the folder picker; the folder, none when cancelled.
  virtual DialogAnswer<std::optional<std::filesystem::path>> pick_folder(const PickFolderDialog& d) {
    (void)d;
    return std::nullopt;
  }
  /// Hands a link to the system's URL handler; failures are ignored.
  virtual void open_url(std::string_view url) { (void)url; }
};

}  // namespace toolkit::core
