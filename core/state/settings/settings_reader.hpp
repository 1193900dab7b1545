#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "core/state/settings/settings.hpp"

namespace core::state::settings {

class KeymapEditorActions;

/// Why a settings file was refused. The text is for tests and logs only;
/// the program never shows it.
struct SettingsReadError {
  std::string message;
};

/// Reads the bytes of "settings.toml" into a complete `Settings`, or refuses
/// the whole file. The bytes must be UTF-8 and TOML; all seven tables
/// ("system", "theme", "camera_control", "interface", "performance", "tool",
/// "keymap") must be present, in any order, other top-level keys are
/// skipped. Inside a group every key may be missing (its default applies)
/// and unknown keys are skipped; a group may also be an array of its values
/// in field order (too few is an error, extra ones are ignored) or a
/// date-time (all defaults). Enumerations are variant names (exact case), or
/// a one-key table naming the variant with an empty table or array as its
/// value; flags are booleans; "rotation_speed" is an integer or float, or an
/// array of exactly one. "keymap" is a table of strings: ids the default key
/// map lacks and texts that do not parse are skipped, every other entry
/// replaces that binding. Every field draws a fresh stamp; the key map comes
/// from `default_keymap(actions)`. Never reads past `bytes`; main thread
/// (it builds messages through `actions`).
std::expected<Settings, SettingsReadError> read_settings_toml(std::span<const std::uint8_t> bytes,
                                                              const KeymapEditorActions& actions);

/// The same for text already in memory.
std::expected<Settings, SettingsReadError> read_settings_toml(std::string_view text,
                                                              const KeymapEditorActions& actions);

}  // namespace core::state::settings
