#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "application/settings/key_binding.hpp"

// The text form of a key binding, as the "keymap" table of the settings file
// stores it: "Disabled", "Ctrl+Shift+S", "]", "Key:Tab", "Mouse:Middle".
// Pure functions; any thread.
namespace application::settings {

/// The key code of a key name ("A" to "Z", "0" to "9", "Enter", "Tab", "[",
/// "Ctrl", ...), compared exactly and case-sensitively; none for any other
/// text. "Ctrl", "Shift" and "Alt" give the left keys (224, 225, 226).
std::optional<std::uint32_t> key_code_from_name(std::string_view name);

/// The name of a key code; none for a code without a name (the right Ctrl
/// and Shift, 228 and 229, take the left keys' names).
std::optional<std::string_view> key_name(std::uint32_t code);

/// The name of a mouse button (0 "Left" to 4 "ScrollDown"); none above 4.
std::optional<std::string_view> mouse_button_name(std::uint32_t button);

/// Reads a binding text, after trimming Unicode white space from both ends:
/// "Disabled"; "Mouse" followed by ':' and ' ' characters and a button name;
/// "Key" followed by ':' and ' ' characters and a key name; otherwise
/// modifiers ("Ctrl", "Shift", "Alt", any order, repeats allowed) and a key
/// name joined by '+' (blanks around each piece allowed). Anything else is
/// refused (nothing; the failure carries no detail).
std::optional<KeyBinding> parse_key_binding(std::string_view text);

/// The text of a binding: "Disabled"; a chord as "Ctrl", "Shift", "Alt" (each
/// when set, in this order) and the key's name joined by '+'; a single key as
/// "Key:" and its name; a mouse button as "Mouse:" and its name. A code
/// without a name is written "Unknown" (which does not read back). Never
/// fails.
std::string format_key_binding(const KeyBinding& binding);

}  // namespace application::settings
