#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "application/notification/notification.hpp"
#include "application/settings/language.hpp"
#include "core/state/settings/settings.hpp"
#include "filesys/persistent_file.hpp"

namespace core::state::settings {

class KeymapEditorActions;

/// What the settings step of start-up needs from its surroundings; tests
/// replace each part.
struct SettingsEnvironment {
  /// The per-user configuration folder, or none when it cannot be
  /// determined (the program passes `filesys::user_config_dir`).
  std::function<std::optional<filesys::SharedPath>()> config_dir;
  /// Writes one line on standard output (the program's diagnostic writer).
  std::function<void(std::string_view)> print_line;
  /// The system's preferred languages, asked when the language is "System".
  application::settings::PreferredLanguages preferred_languages;
};

/// A settings file that start-up found and refused.
struct RejectedSettingsFile {
  std::filesystem::path path;     ///< the refused "settings.toml"
  std::filesystem::path kept_as;  ///< where the first save moves it: "settings.toml.bad"
};

/// The settings of the running program and the file they belong to. Owned by
/// the core state; main thread.
struct SettingsStore {
  /// "settings.toml" in the configuration folder; none when the folder is
  /// unknown (then nothing is ever read or written).
  std::optional<filesys::PersistentFile> file;
  /// The current record; replaced as a whole only by a successful load.
  SharedSettings settings;
  /// Set when start-up refused a file that held something: the first save
  /// moves that file aside to `RejectedSettingsFile::kept_as` before it
  /// writes, so the user's text is never overwritten. Cleared once moved.
  bool keep_rejected_file = false;
  /// The refused file, until `take_rejected_file` hands it out once.
  std::optional<RejectedSettingsFile> rejected;
  /// Set once the user has been told that the file could not be written:
  /// a folder that refuses one write usually refuses every later one, and
  /// each change would repeat the notice.
  bool save_failure_told = false;
};

/// The error of `save_settings`; its text is never shown to the user.
struct SettingsSaveError {
  std::string message;
};

/// Builds the settings at start-up. Default settings first; then, when the
/// configuration folder is known (it is created when missing), the store's
/// file is "settings.toml" in it: a missing file is written at once from the
/// defaults (a failed write is ignored); an existing one is read, and only
/// when every part of it is acceptable (`read_settings_toml`) does it
/// replace the defaults. A refused file stays untouched on disk and is
/// reported once through `take_rejected_file`. Then prints "Settings file
/// path: " and the quoted path, and applies the interface language. Without
/// a configuration folder the store has no file, nothing is printed and the
/// language is left as it is. Cannot fail. Main thread.
SettingsStore load_settings(const SettingsEnvironment& env, const KeymapEditorActions& actions);

/// Writes the whole record into the store's file (`settings_toml_text`),
/// replacing the file atomically. Before the first write over a refused
/// file, that file is renamed to "<name>.bad"; if that fails nothing is
/// written. Errors: "No file configured"; "already mutably borrowed" while
/// the settings are borrowed for writing; "Cannot write to non-filesystem
/// PersistentFile"; the system's text of a failed rename or write (the file
/// then keeps its previous content). Main thread.
std::expected<void, SettingsSaveError> save_settings(SettingsStore& store);

/// Sets the current interface locale of every translation table from the
/// language setting ("en", "ja" or "zh"; "System" asks `preferred`). Does
/// nothing while the settings are borrowed for writing. Main thread.
void apply_language(const SharedSettings& settings, const application::settings::PreferredLanguages& preferred);

/// What the user is told, once per run, when "settings.toml" could not be
/// written: an error notification saying that the changed settings apply
/// until the program ends but will not be kept, with the file's path and the
/// system's reason as its detail (translated in the current locale). Main
/// thread.
application::notification::Notification settings_not_saved_notification(const std::filesystem::path& file,
                                                                         const SettingsSaveError& error);

/// The refused settings file found at start-up, handed out once so that the
/// user is told once; none afterwards or when nothing was refused.
std::optional<RejectedSettingsFile> take_rejected_file(SettingsStore& store);

/// What the user is told about a refused settings file: an error
/// notification saying that the defaults are in use and naming the file the
/// refused one is kept as, with the refused file's path as its detail
/// (translated in the current locale). Main thread.
application::notification::Notification rejected_settings_notification(const RejectedSettingsFile& file);

}  // namespace core::state::settings
