/*
 * Tracks held keys and pointer buttons as two lists of codes and answers whether a binding is
 * satisfied. Changes arrive as messages: `record_held_input` unwraps one and applies it to the
 * installed state, which `is_held` then reads. The process-wide state sits in one function-local
 * shared pointer, reached through `install`, `installed` and `get`.
 */
#include "toolkit/core/platform_input_state.hpp"

#include <algorithm>

#include "toolkit/core/fatal.hpp"

namespace toolkit::core {
namespace {

std::shared_ptr<PlatformInputState>& installed_state() {
  static std::shared_ptr<PlatformInputState> state;
  return state;
}

constexpr std::uint32_t kLeftCtrl = 224, kLeftShift = 225, kLeftAlt = 226, kRightCtrl = 228, kRightShift = 229;

}  // namespace

void PlatformInputState::apply(const KeyStateInput& change) {
  std::vector<std::uint32_t>& held = change.source == 1 ? keys_ : buttons_;
  const auto at = std::find(held.begin(), held.end(), change.code);
  // A repeated press finds its code already listed and adds nothing, so a code is held at most
  // once and a single release clears it.
  if (change.transition == 0 && at == held.end()) held.push_back(change.code);
  if (change.transition == 1 && at != held.end()) held.erase(at);
}

void PlatformInputState::clear() {
  keys_.clear();
  buttons_.clear();
}

bool PlatformInputState::is_down(InputBinding::Device device, std::uint32_t code) const {
  const std::vector<std::uint32_t>& held = device == InputBinding::Device::Keyboard ? keys_ : buttons_;
  return std::find(held.begin(), held.end(), code) != held.end();
}

bool PlatformInputState::is_held(const InputBinding& binding) const {
  using D = InputBinding::Device;
  if (!is_down(binding.device, binding.code)) return false;
  // With a mask of 3 (Shift and Ctrl), one key of each pair must be down; modifiers outside the
  // mask are not checked, so extra ones don't block the binding.
  const std::uint8_t m = binding.modifiers;
  if ((m & InputBinding::kShift) && !is_down(D::Keyboard, kLeftShift) && !is_down(D::Keyboard, kRightShift))
    return false;
  if ((m & InputBinding::kCtrl) && !is_down(D::Keyboard, kLeftCtrl) && !is_down(D::Keyboard, kRightCtrl))
    return false;
  if ((m & InputBinding::kAlt) && !is_down(D::Keyboard, kLeftAlt)) return false;
  return true;
}

void PlatformInputState::install(std::shared_ptr<PlatformInputState> state) { installed_state() = std::move(state); }

PlatformInputState* PlatformInputState::installed() { return installed_state().get(); }

bool record_held_input(const Message& message) {
  const auto* held = message_cast<HeldInputChange>(message);
  if (held == nullptr) return false;
  // Without an installed state the change is dropped, yet the message still counts as consumed.
  if (PlatformInputState* state = PlatformInputState::installed()) state->apply(held->change);
  return true;
}

PlatformInputState& PlatformInputState::get() {
  PlatformInputState* state = installed();
  if (state == nullptr) fatal("Platform input state not initialized");
  return *state;
}

}  // namespace toolkit::core
