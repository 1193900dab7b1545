#pragma once

#include "application/settings/keymap/key_binding_edit.hpp"
#include "application/settings/language.hpp"
#include "core/state/settings/settings.hpp"

namespace application::notification {
class Notifications;
}

namespace toolkit::widget {
class PropertyChange;
}

namespace core::state::settings {

struct SettingsStore;

/// Offers `change` to every settings field in file order. A field whose
/// stamp equals the change's key and whose type is the boxed value's type
/// takes the value when it differs from the stored one (for the float any
/// difference, NaN included), keeping its stamp; an enumeration number that
/// names no variant is refused. Returns true when a field changed. Main
/// thread.
bool apply_settings_change(Settings& settings, const toolkit::widget::PropertyChange& change);

/// The settings part of the application's handling of a property change:
/// when the settings are not borrowed, borrows them for writing and applies
/// the change; when a field changed, saves the settings file (an error is
/// dropped: the new value stays in memory) and applies the interface
/// language. An unchanged value writes nothing. The first failed write of
/// the run is told to the user through `notices` (when given); the new value
/// stays in memory and applies either way. Returns true when a setting
/// changed. Main thread.
bool handle_settings_property_change(SettingsStore& store, const toolkit::widget::PropertyChange& change,
                                     const application::settings::PreferredLanguages& preferred,
                                     application::notification::Notifications* notices = nullptr);

/// The application's handling of a key binding edit: when the settings are
/// not borrowed, borrows them for writing and applies the edit
/// (`apply_key_binding_edit`); when a binding changed, saves the settings
/// file (a failure told as by `handle_settings_property_change`). An edit
/// that changes nothing writes nothing. Returns true when a binding changed.
/// Main thread.
bool handle_key_binding_edit(SettingsStore& store, const application::settings::KeyBindingEdit& edit,
                             application::notification::Notifications* notices = nullptr);

}  // namespace core::state::settings
