#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "toolkit/core/input_event.hpp"
#include "toolkit/core/message.hpp"

namespace toolkit::core {

/// A key or pointer button that a command or a navigation mode is bound to,
/// with the modifier keys that must be held with it. A plain value; any
/// thread.
struct InputBinding {
  enum class Device : std::uint8_t { PointerButton = 0, Keyboard = 1 };
  /// Modifier bits: either Shift, either Ctrl, Alt.
  static constexpr std::uint8_t kShift = 1, kCtrl = 2, kAlt = 4;

  Device device = Device::Keyboard;
  /// A key code (`KeyCode`), or a pointer button: 0 left, 1 right, 2 middle.
  std::uint32_t code = 0;
  std::uint8_t modifiers = 0;

  static InputBinding key(std::uint32_t code) { return {Device::Keyboard, code, 0}; }
  static InputBinding button(std::uint32_t button) { return {Device::PointerButton, button, 0}; }

  friend bool operator==(const InputBinding&, const InputBinding&) = default;
};

/// The keys and pointer buttons held, as of the message being handled: the
/// platform back end installs one before the first frame; every key and
/// button change the application is given travels through its message queue
/// (`HeldInputChange`, posted ahead of what the change's own delivery posts)
/// and is recorded here when the frame reaches it. A message handler that
/// asks therefore sees the keys held when its message was posted, even when
/// a whole gesture (Space down, a drag, Space up) came in during one long
/// frame; between frames it holds what the changes handled so far left.
/// Process-wide; main thread only.
class PlatformInputState {
 public:
  /// Records a key or button change (`transition` 0 pressed, 1 released;
  /// other transitions change nothing).
  void apply(const KeyStateInput& change);
  /// Forgets every held key and button.
  void clear();
  /// True when the binding's key or button is held together with every
  /// modifier its mask names (left or right key).
  bool is_held(const InputBinding& binding) const;

  /// Makes `state` the process-wide input state (replacing any earlier one;
  /// null removes it). Main thread.
  static void install(std::shared_ptr<PlatformInputState> state);
  /// The installed state, or null.
  static PlatformInputState* installed();
  /// The installed state; without one the program ends with "Platform input
  /// state not initialized" (a broken invariant: the platform installs it
  /// before any event).
  static PlatformInputState& get();

 private:
  bool is_down(InputBinding::Device device, std::uint32_t code) const;

  std::vector<std::uint32_t> keys_;     // held key codes
  std::vector<std::uint32_t> buttons_;  // held pointer buttons
};

/// A key or button change on its way to the installed `PlatformInputState`,
/// in order with the application's other messages: `Application::input`
/// posts it, the frame records it (`record_held_input`) instead of handing it
/// to the application's handler. Main thread.
class HeldInputChange final : public Message {
 public:
  explicit HeldInputChange(KeyStateInput change) : change(change) {}
  std::unique_ptr<Message> clone_box() const override { return std::make_unique<HeldInputChange>(change); }
  KeyStateInput change;
};

/// When `message` is a `HeldInputChange`: records its change in the installed
/// input state (if any) and answers true; otherwise changes nothing and
/// answers false. Main thread.
bool record_held_input(const Message& message);

}  // namespace toolkit::core
