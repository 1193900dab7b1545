#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "application/settings/key_binding.hpp"
#include "application/tracked/tracked.hpp"
#include "toolkit/core/event_response.hpp"
#include "toolkit/core/widget.hpp"

// The key event picker: the dialog in which the user chooses what triggers
// one key map entry (a key with Ctrl, Shift and Alt; a single key held as a
// button; a mouse button), and the key picker above it, an on-screen grid of
// keys that also takes the next key pressed on the keyboard. The picker
// edits a private copy of the binding; only Apply, Unbind and Reset to
// Default change the key map, each posting one `KeyBindingEdit` and closing
// the dialog. Main thread.
namespace ui::panels::settings {

using application::tracked::Tracked;

/// Chord (Keyboard) or single key or mouse button (Button).
enum class KeymapEventCategory : std::uint8_t { Keyboard = 0, Button = 1 };
/// What a single binding is pressed with.
enum class KeymapEventDevice : std::uint8_t { Mouse = 0, Keyboard = 1 };
/// The mouse buttons offered, in offer order (not the binding's numbers).
enum class KeymapPickerMouseButton : std::uint8_t { LeftClick = 0, MiddleClick = 1, RightClick = 2 };

/// The root of the layer "keymap_event_picker". Every field is tracked: its
/// stamp is the key of the property changes its controls send to this node,
/// and copies (a layer opened again) draw fresh stamps.
class KeymapEventPickerModal final : public toolkit::core::Widget {
 public:
  /// The picker of entry `id` opened on its current `binding`.
  static KeymapEventPickerModal from_binding(std::string id, const application::settings::KeyBinding& binding);

  std::unique_ptr<toolkit::core::Widget> clone_box() const override {
    return std::make_unique<KeymapEventPickerModal>(*this);
  }
  /// A property change whose key is a field's stamp and whose value has the
  /// field's type sets that field; anything else is ignored.
  void on_message(const toolkit::core::Message& m) override;
  /// The dialog: the category choice, the body of that category, the
  /// Unbind, Reset to Default and Apply buttons.
  std::optional<std::vector<toolkit::core::Node>> build_children(const toolkit::core::BuildContext& ctx) override;

  /// The binding Apply would post, none while the choice is incomplete (no
  /// key for a chord, no known key for a single key).
  std::optional<application::settings::KeyBinding> applied_binding() const;

  std::string id;
  Tracked<std::optional<std::uint32_t>> selected_key;
  Tracked<KeymapEventCategory> category;
  Tracked<KeymapEventDevice> device;
  Tracked<bool> ctrl;
  Tracked<bool> shift;
  Tracked<bool> alt;
  Tracked<KeymapPickerMouseButton> mouse_button;
};

/// The response that opens the picker of entry `id` on `binding` (layer
/// "keymap_event_picker", placed like a popover beside the button).
toolkit::core::EventResponse open_keymap_event_picker(std::string id,
                                                      const application::settings::KeyBinding& binding);

/// The root of the layer "keymap_key_picker": a grid of 53 keys in five
/// rows of thirteen cells; a click on a key, or a key pressed on the
/// keyboard, sends the key's code to the picker's selected key and closes
/// this layer.
class KeymapKeyPicker final : public toolkit::core::Widget {
 public:
  std::unique_ptr<toolkit::core::Widget> clone_box() const override { return std::make_unique<KeymapKeyPicker>(*this); }
  std::optional<std::vector<toolkit::core::Node>> build_children(const toolkit::core::BuildContext& ctx) override;
  /// Takes every key event: releases, the Ctrl and Shift keys and keys
  /// without a code of their own are ignored; any other key is sent as a
  /// click on its cell would (the held modifiers are not used).
  bool on_key(toolkit::core::EventContext& ctx, const toolkit::core::KeyInput& e) override;

  /// What a choice of key `code` submits: the code to the picker, and the
  /// closing of this layer.
  toolkit::core::EventResponse choose(std::uint32_t code) const;

  std::optional<std::uint32_t> initial;  ///< the picker's key when this opened
  std::uint64_t key_stamp = 0;           ///< the picker's selected key stamp
  toolkit::core::NodeAddress picker;
};

/// The response that opens the key picker over the picker at `picker`,
/// whose selected key is `selected` with stamp `stamp`.
toolkit::core::EventResponse open_key_picker(std::optional<std::uint32_t> selected, std::uint64_t stamp,
                                             toolkit::core::NodeAddress picker);

/// One cell of the key grid: a label and a key code, or a gap (the unknown
/// code 3, no label).
struct KeyGridCell {
  std::string_view label;
  std::uint32_t code = 3;
};

/// The key grid, row by row, 13 cells a row.
const std::vector<std::vector<KeyGridCell>>& key_grid();

}  // namespace ui::panels::settings
