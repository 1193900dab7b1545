/*
 * Turns an edit message into a change of one live binding: it finds the target, works out the next
 * value and writes it only when it differs.
 */
#include "application/settings/keymap/key_binding_edit.hpp"

namespace application::settings {

bool apply_key_binding_edit(Keymap& keymap, const KeyBindingEdit& edit) {
  KeymapBinding* target = keymap.find(edit.id());
  if (!target) return false;
  KeyBinding next;
  switch (edit.kind()) {
    case KeyBindingEdit::Kind::Set:
      next = edit.binding();
      break;
    case KeyBindingEdit::Kind::Disable:
      next = KeyBinding::disabled();
      break;
    case KeyBindingEdit::Kind::Reset: {
      const KeymapBinding* original = keymap.find_default(edit.id());
      if (!original) return false;
      next = original->binding;
      break;
    }
  }
  // A Reset of a binding already at its default ends here too.
  if (next == target->binding) return false;
  target->binding = next;
  return true;
}

}  // namespace application::settings
