#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "application/settings/key_binding.hpp"
#include "toolkit/core/message.hpp"

namespace application::settings {

/// What a binding sends: one message, or a press message and a release
/// message (a modal tweak or tool override that ends when the key is let
/// go). Copies clone the messages (`clone_box`). Main thread.
struct KeymapAction {
  std::unique_ptr<toolkit::core::Message> press;
  /// Null for a single-message binding.
  std::unique_ptr<toolkit::core::Message> release;

  KeymapAction() = default;
  explicit KeymapAction(std::unique_ptr<toolkit::core::Message> message) : press(std::move(message)) {}
  KeymapAction(std::unique_ptr<toolkit::core::Message> on_press,
               std::unique_ptr<toolkit::core::Message> on_release)
      : press(std::move(on_press)), release(std::move(on_release)) {}
  KeymapAction(const KeymapAction& other);
  KeymapAction& operator=(const KeymapAction& other);
  KeymapAction(KeymapAction&&) noexcept = default;
  KeymapAction& operator=(KeymapAction&&) noexcept = default;

  bool is_pair() const { return release != nullptr; }
};

/// One bindable command of the key map. Copies are deep.
struct KeymapBinding {
  std::string label_key;  ///< translation key of the label ("keymap_entry.document_save")
  std::string group_key;  ///< translation key of the group ("keymap_group.document")
  std::string id;         ///< stable name: settings file key and edit target ("document_save")
  KeymapAction action;
  KeyBinding binding;
};

/// The key map: the bindings in their fixed order (shortcut dispatch walks
/// them in this order) and an independent copy of each default binding by
/// id (the reference for resetting a binding and for deciding which
/// bindings the settings file stores). Copies are deep. Main thread.
struct Keymap {
  std::vector<KeymapBinding> bindings;
  std::unordered_map<std::string, KeymapBinding> defaults;

  /// The first binding with `id`, or null.
  KeymapBinding* find(std::string_view id);
  const KeymapBinding* find(std::string_view id) const;
  /// The default of `id`, or null.
  const KeymapBinding* find_default(std::string_view id) const;
};

/// A key map of `bindings` with `defaults` holding a deep copy of each under
/// its id (a later binding with a repeated id replaces the earlier copy).
Keymap make_keymap(std::vector<KeymapBinding> bindings);

}  // namespace application::settings
