#pragma once

#include <cstdint>
#include <string_view>

namespace toolkit::core {

/// A keyboard key as shortcuts and camera navigation name it: the SDL3
/// scancode (the USB HID usage code) of a key that has a code of its own, or
/// 3 for every other key. A plain value; any thread.
struct KeyCode {
  /// The code of every key without one of its own.
  static constexpr std::uint8_t kUnsupported = 3;

  std::uint8_t value = kUnsupported;

  /// The code of a physical key: the scancode itself for the letters, the
  /// digits, Enter, Escape, Backspace, Tab, Space, "-", "[", "]", ",", ".",
  /// Home, Delete, End, the four arrows, the left Ctrl, Shift and Alt and the
  /// right Ctrl and Shift; 3 for any other scancode (the right Alt, the GUI
  /// keys, the function keys and the keypad among them).
  static KeyCode from_scancode(std::uint32_t scancode);

  /// The key's display name ("A", "0", "Enter", "-", "Ctrl", ...): the right
  /// Ctrl and Shift share the left keys' names; a code without a key (3
  /// among them) gives the empty text.
  static std::string_view name(KeyCode code);

  bool is_supported() const { return value != kUnsupported; }

  friend constexpr bool operator==(KeyCode, KeyCode) = default;
};

}  // namespace toolkit::core
