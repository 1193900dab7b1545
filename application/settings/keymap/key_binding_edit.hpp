#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "application/settings/key_binding.hpp"
#include "application/settings/keymap/keymap.hpp"
#include "toolkit/core/message.hpp"

namespace application::settings {

/// The message the key map editor posts when the user changes a binding:
/// give binding `id` a new binding (`Set`), disable it (`Disable`) or put its
/// default back (`Reset`). Main thread (posted through the message queue).
class KeyBindingEdit final : public toolkit::core::Message {
 public:
  enum class Kind : std::uint32_t { Set = 0, Disable = 1, Reset = 2 };

  static KeyBindingEdit set(std::string id, KeyBinding binding) {
    return KeyBindingEdit(Kind::Set, std::move(id), binding);
  }
  static KeyBindingEdit disable(std::string id) { return KeyBindingEdit(Kind::Disable, std::move(id), {}); }
  static KeyBindingEdit reset(std::string id) { return KeyBindingEdit(Kind::Reset, std::move(id), {}); }

  Kind kind() const { return kind_; }
  const std::string& id() const { return id_; }
  /// The new binding of a `Set`; disabled for the other kinds.
  const KeyBinding& binding() const { return binding_; }

  std::unique_ptr<toolkit::core::Message> clone_box() const override {
    return std::make_unique<KeyBindingEdit>(*this);
  }

 private:
  KeyBindingEdit(Kind kind, std::string id, KeyBinding binding)
      : kind_(kind), id_(std::move(id)), binding_(binding) {}

  Kind kind_;
  std::string id_;
  KeyBinding binding_;
};

/// Applies `edit` to the first binding with its id: `Set` stores the new
/// binding, `Disable` a disabled one, `Reset` the default's binding (nothing
/// when the id has no default). Returns true when a binding changed: an id
/// that names no binding, or a value equal to the current one, changes
/// nothing. Main thread.
bool apply_key_binding_edit(Keymap& keymap, const KeyBindingEdit& edit);

}  // namespace application::settings
