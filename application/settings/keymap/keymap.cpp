/*
 * Gives key map actions deep copies by cloning their messages, so live bindings and defaults never
 * share one, and looks bindings up by scanning the list or hashing the id.
 */
#include "application/settings/keymap/keymap.hpp"

namespace application::settings {
namespace {

std::unique_ptr<toolkit::core::Message> clone(const std::unique_ptr<toolkit::core::Message>& m) {
  // Null stays null, so a copied single-message action still has `is_pair()` false.
  return m ? m->clone_box() : nullptr;
}

}  // namespace

KeymapAction::KeymapAction(const KeymapAction& other)
    : press(clone(other.press)), release(clone(other.release)) {}

KeymapAction& KeymapAction::operator=(const KeymapAction& other) {
  if (this != &other) {
    press = clone(other.press);
    release = clone(other.release);
  }
  return *this;
}

KeymapBinding* Keymap::find(std::string_view id) {
  for (auto& b : bindings)
    if (b.id == id) return &b;
  return nullptr;
}

const KeymapBinding* Keymap::find(std::string_view id) const {
  for (const auto& b : bindings)
    if (b.id == id) return &b;
  return nullptr;
}

const KeymapBinding* Keymap::find_default(std::string_view id) const {
  // The map is keyed by `std::string` with the default hash, so the view needs converting.
  auto it = defaults.find(std::string(id));
  return it == defaults.end() ? nullptr : &it->second;
}

Keymap make_keymap(std::vector<KeymapBinding> bindings) {
  Keymap keymap;
  keymap.bindings = std::move(bindings);
  // Reads the list at its new place; the parameter has been moved from.
  for (const auto& b : keymap.bindings) keymap.defaults.insert_or_assign(b.id, b);
  return keymap;
}

}  // namespace application::settings
