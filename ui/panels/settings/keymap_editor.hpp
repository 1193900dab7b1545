#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

#include "application/settings/key_binding.hpp"
#include "application/settings/keymap/keymap.hpp"
#include "toolkit/core/node.hpp"

// The Keymap page: every key map entry with its current binding, grouped by
// translated group name, a red bar beside entries that share their binding
// with another and a blue bar beside entries that differ from their default;
// each binding's button opens the key event picker on its entry. Rebuilt
// every frame from the live key map; changes nothing itself. Main thread.
namespace ui::panels::settings {

/// The page's tree: a scroll view (id "keymap_editor_flexbox") over a column
/// of groups in byte order of their displayed names, each a heading and a
/// panel of its entries in key map order (each row's id is the entry's id).
toolkit::core::Node build_keymap_editor(const application::settings::Keymap& keymap);

/// The ids of the entries whose binding is also another entry's (disabled
/// bindings never conflict; a chord and a single key never do either, even
/// on the same key). Pure.
std::unordered_set<std::string> conflicting_ids(const application::settings::Keymap& keymap);

/// True when `keymap` has a default for `binding`'s id and the binding
/// differs from it.
bool differs_from_default(const application::settings::Keymap& keymap,
                          const application::settings::KeymapBinding& binding);

/// What a binding's button shows: "Not bound"; a key's name ("Unknown" for a
/// code without one); "Left Click", "Right Click", "Middle Click", "Scroll
/// Up", "Scroll Down" or "Mouse Button"; a chord's translated "Ctrl",
/// "Shift", "Alt" (each when set, in this order) and the key's name joined by
/// "+". Texts of the framework table; key names are not translated.
std::string binding_text(const application::settings::KeyBinding& binding);

/// The displayed name of an entry or group key: looked up in the core table,
/// and what that gives (its text, or the key) then in the framework table.
std::string keymap_display_name(std::string_view key);

}  // namespace ui::panels::settings
