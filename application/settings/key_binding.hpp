#pragma once

#include <cstdint>
#include <variant>

namespace application::settings {

/// What triggers a bindable command: nothing, one key with an exact
/// Ctrl/Shift/Alt state, or one key or mouse button whatever the modifiers.
/// A plain value; any thread.
struct KeyBinding {
  /// No binding.
  struct Disabled {
    friend bool operator==(const Disabled&, const Disabled&) = default;
  };
  /// One key (a USB HID usage code) with modifier flags. `released` is an
  /// event's key-up flag and stays false in every binding.
  struct Chord {
    std::uint32_t code = 0;
    bool released = false;
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    friend bool operator==(const Chord&, const Chord&) = default;
  };
  /// One key (`is_key`; `code` is the key code) or one mouse button (`code`:
  /// 0 Left, 1 Right, 2 Middle, 3 ScrollUp, 4 ScrollDown). `pressed` is an
  /// event's flag and stays false in every binding.
  struct Single {
    std::uint32_t code = 0;
    bool is_key = false;
    bool pressed = false;
    friend bool operator==(const Single&, const Single&) = default;
  };

  std::variant<Disabled, Chord, Single> value;

  static KeyBinding disabled() { return {Disabled{}}; }
  /// A chord of key `code` with the given modifiers.
  static KeyBinding chord(std::uint32_t code, bool ctrl = false, bool shift = false, bool alt = false) {
    return {Chord{code, false, shift, ctrl, alt}};
  }
  /// A single keyboard key.
  static KeyBinding key(std::uint32_t code) { return {Single{code, true, false}}; }
  /// A single mouse button.
  static KeyBinding mouse(std::uint32_t button) { return {Single{button, false, false}}; }

  bool is_disabled() const { return std::holds_alternative<Disabled>(value); }

  /// Same kind and every datum of that kind equal; two disabled bindings are
  /// equal.
  friend bool operator==(const KeyBinding&, const KeyBinding&) = default;
};

}  // namespace application::settings
