#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "trackparser/state/input.hpp"

namespace toolkit::core {

using trackparser::PointerKind;

/// Phase of a pointer event (4 and 5 from the back end are treated like `Up`).
enum class PointerPhase : std::uint8_t { Down = 0, Move = 1, Hover = 2, Up = 3 };

/// The toolkit's input events, produced by the platform back end and handed to
/// `Application::input`. Positions are logical pixels (floats) in window coordinates.
struct PointerInput {
  float x = 0;
  float y = 0;
  float tilt_x = 0;
  float tilt_y = 0;
  float pressure = 0;
  float distance = 0;
  std::uint8_t button = 0;  ///< contact id; mouse: 0 left, 1 right, 2 middle, 3 back, 4 forward
  std::uint8_t phase = 0;   ///< a `PointerPhase` value (4, 5 act as up)
  PointerKind device = PointerKind::Mouse;
};
/// A key or mouse button changed state.
struct KeyStateInput {
  std::uint32_t code = 0;      ///< `KeyCode`, or the mouse button number
  std::uint8_t source = 1;     ///< 1 keyboard, 0 mouse button
  std::uint8_t transition = 0; ///< 0 pressed, 1 released, 2 other
};
/// A key stroke: sent for every press, repeat and release.
struct KeyInput {
  std::uint32_t code = 0;
  bool released = false;
  bool shift = false;
  bool command = false;  ///< Ctrl or the system key
  bool alt = false;
};
/// Committed text, or composition text with the input method's cursor: the
/// position (in characters) and length of the part of the composition the input
/// method is working on.
struct TextInput {
  std::string text;
  bool composing = false;
  std::int32_t cursor = 0;
  std::int32_t length = 0;  ///< composing only
};
struct WheelInput {
  float dx = 0;
  float dy = 0;
  float x = 0;
  float y = 0;
};
/// Variant index is the event kind: 0 pointer, 1 key state, 2 key stroke, 3 text, 4 wheel.
using InputEvent = std::variant<PointerInput, KeyStateInput, KeyInput, TextInput, WheelInput>;

/// What `Widget::on_keyboard_input` receives: a key state, a key stroke or text.
using KeyboardInput = std::variant<KeyStateInput, KeyInput, TextInput>;

/// Toolkit key codes: USB HID keyboard usage codes; unmapped keys are 3.
namespace key {
inline constexpr std::uint32_t kUnmapped = 3, kA = 4, kZ = 29, k1 = 30, k0 = 39, kEnter = 40,
                               kEscape = 41, kBackspace = 42, kTab = 43, kSpace = 44, kMinus = 45,
                               kHome = 74, kDelete = 76, kEnd = 77, kRight = 79, kLeft = 80,
                               kDown = 81, kUp = 82;
}

/// How a pointer event reaches a node: 0 the target came from a hit test, 1 it is
/// a capture, 2 no target.
enum class TargetState : std::uint8_t { HitTest = 0, Captured = 1, None = 2 };

/// The event handed to `Widget::on_pointer`.
struct PointerEvent {
  float x = 0;  ///< node-local, logical pixels
  float y = 0;
  PointerInput input;  ///< the platform event (window coordinates)
  TargetState target = TargetState::HitTest;
  bool handled = false;  ///< a deeper node already handled the event
  bool taken = false;    ///< a deeper node captured the pointer; this is a courtesy call
  std::uint8_t track = 0;
  /// The track's current gesture, or its finished one while the track is idle.
  const trackparser::GestureRecord* gesture = nullptr;
};

/// Kinds of recognised gestures.
enum class GestureKind : std::uint64_t {
  Click = 0,
  TapClick = 1,
  DoubleTapPress = 2,
  DoubleTapClick = 3,
  LongPress = 4,
  Hold = 5,
  MultiTap = 6,
};

/// One recognised gesture; the position is made node-local before each delivery.
struct GestureEvent {
  GestureKind kind = GestureKind::Click;
  std::uint64_t fingers = 0;
  std::uint64_t track = 0;
  std::uint64_t pressed_tracks = 0;
  float x = 0;
  float y = 0;
};

/// A wheel event with its position made node-local.
struct WheelEvent {
  float dx = 0;
  float dy = 0;
  float x = 0;
  float y = 0;
};

}  // namespace toolkit::core
