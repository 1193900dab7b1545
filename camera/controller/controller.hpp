#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "application/tracked/camera_control_settings.hpp"
#include "camera/camera_scene.hpp"
#include "camera/navigation_style.hpp"
#include "toolkit/core/input_event.hpp"
#include "toolkit/core/platform_input_state.hpp"

// The camera controller of a viewport panel: which input navigates, the
// navigation state between events (drags, two-finger gestures, inertia,
// travel), and the per-frame animation. Sections: input events; states;
// the controller; free operations.
namespace camera::controller {

using Duration = std::chrono::nanoseconds;
using toolkit::core::InputBinding;

// ---------------------------------------------------------------- input events

/// Kinds of wheel and trackpad gesture events. Stable numbers.
enum class GestureKind : std::uint8_t { Wheel = 0, Pan = 1, Magnify = 2, Other = 3 };

/// A wheel or trackpad gesture: the wheel's or pan's delta, or the magnify
/// amount in `delta.x`; the pointer position in viewport pixels.
struct GestureInput {
  GestureKind kind = GestureKind::Wheel;
  Vec2 delta;
  Vec2 position;
};

/// The input the controller reads: pointer events (positions in viewport
/// pixels), key and button state changes, wheel and gesture events.
using CameraInput = std::variant<toolkit::core::PointerInput, toolkit::core::KeyStateInput, GestureInput>;

/// The controller's view of a toolkit event: pointers and key state changes
/// as they are, the wheel as a wheel gesture; none for other kinds.
std::optional<CameraInput> camera_input(const toolkit::core::InputEvent& event);

// ---------------------------------------------------------------- states

/// A mouse or pen drag.
struct PointerSource {
  std::optional<Vec3> anchor;
  Vec2 last_position;
  NavigationMode mode = NavigationMode::Rotate;
};
/// A one-finger drag (rotation).
struct OneFingerSource {
  std::optional<Vec3> anchor;
  std::uint8_t track = 0;
  Vec2 last_position;
  float travelled = 0.0f;  ///< pixels moved since the drag started
};
/// A two-finger gesture (pinch, pan and twist).
struct TwoFingerSource {
  std::optional<Vec3> first_anchor;
  std::optional<Vec3> second_anchor;
};
using DragSource = std::variant<PointerSource, OneFingerSource, TwoFingerSource>;

/// No navigation.
struct Idle {};
/// A drag with the style made for it.
struct Drag {
  DragSource source;
  std::unique_ptr<NavigationStyle> style;
};
/// The navigation widget drags the camera with pointer track `track`.
struct WidgetDrag {
  std::uint8_t track = 0;
};
/// The rotation goes on after a drag ended with speed.
struct Inertia {
  Duration elapsed{0};
  Vec2 velocity;  ///< pixels per second
  float decay_rate = 1.0f;
  float travelled = 0.0f;  ///< pixels of displacement so far
};
/// The camera moves smoothly to a target transform and origin.
struct Travel {
  Duration elapsed{0};
  Mat4 start;   ///< camera to world
  Mat4 target;  ///< camera to world
  Vec3 start_origin;
  Vec3 target_origin;
};
using ControlState = std::variant<Idle, Drag, WidgetDrag, Inertia, Travel>;

/// A touch point that is down.
struct Touch {
  std::uint8_t track = 0;
  Vec2 position;
};

/// Which pointer buttons may navigate: any (empty) or only one.
struct ButtonFilter {
  std::optional<std::uint8_t> only;
};

// ---------------------------------------------------------------- the controller

/// Pixels a wheel notch pans a 2D view by, as far as a notch scrolls a list.
inline constexpr float kWheelPanPixels = 40.0f;

/// One panel's camera controller. Fields hold the configuration (written by
/// the settings, `apply_settings`) and the navigation state; every call takes
/// the panel's `CameraScene`. Every change from `Idle` to another state tells
/// the scene `Started`, every return to `Idle` tells it `Ended`. Move-only;
/// main thread.
struct CameraController {
  ControlState state;
  /// Grabbed point of wheel and trackpad gestures.
  std::optional<Vec3> gesture_anchor;
  Vec2 last_gesture_position;

  Duration inertia_duration = std::chrono::seconds(3);
  /// 0.2 s as a single-precision number of seconds.
  Duration travel_duration{200000003};
  /// Velocity factor of inertia after mouse and pen drags.
  float pointer_inertia = 1.0f;
  /// Velocity factor of inertia after one-finger drags.
  float touch_inertia = 1.0f;
  /// Rotation per pixel is rotation_speed x 0.0065 radians.
  float rotation_speed = 0.5f;
  float zoom_speed = 0.5f;
  /// Fraction per wheel notch or zoom key.
  float step_zoom = 0.1f;
  /// Turntable navigation when set, trackball otherwise.
  bool turntable = false;

  /// Must be held for any key-derived mode.
  std::optional<InputBinding> activation = InputBinding::key(44);
  /// Forces the roll mode while held.
  std::optional<InputBinding> roll;
  std::optional<InputBinding> zoom_in;
  std::optional<InputBinding> zoom_out;
  std::optional<InputBinding> rotate = InputBinding::key(44);
  std::optional<InputBinding> zoom = InputBinding::key(224);
  std::optional<InputBinding> pan = InputBinding::key(225);
  ButtonFilter button_filter;
  /// Whether wheel and trackpad gestures navigate.
  bool gestures_enabled = true;

  /// Touch points that are down, in the order they came.
  std::vector<Touch> touches;
  /// The mode the held bindings gave at the latest event.
  std::optional<NavigationMode> key_mode;

  /// Handles one input event: touch bookkeeping, the key mode from the held
  /// bindings (the platform input state must be installed: its absence ends
  /// the program with "Platform input state not initialized"), then drags,
  /// zoom keys, wheel and gestures. Every call ends with the depth-range
  /// update. Returns whether the event was consumed.
  bool handle_input(const CameraInput& event, CameraScene& scene);
  /// The same for a toolkit event; kinds the controller does not read are
  /// not consumed.
  bool handle_input(const toolkit::core::InputEvent& event, CameraScene& scene);

  /// Re-evaluates a touch drag after touches went away or came: one finger
  /// left of two resumes the rotation from its position, none left ends the
  /// drag (a one-finger drag may go on as inertia), two or more during a
  /// one-finger drag start the two-finger gesture. True whenever the state
  /// was a touch drag.
  bool end_touch_phase(CameraScene& scene);

  /// The per-frame step: ends a widget drag whose pointer is gone, forgets
  /// touches that ended, cancels a travel while navigation keys are held,
  /// advances travel or inertia by `time_step`, then updates the depth range.
  /// True when the camera or the state changed. A time step that overflows
  /// the elapsed time ends the program with "overflow when adding durations".
  bool tick(CameraScene& scene, Duration time_step);

  /// Starts a travel that frames the box: the camera keeps its axes and moves
  /// back from the box centre far enough for its radius (1.2 times, by the
  /// field of view); an orthographic camera gets its new width at once.
  void frame_bounds(CameraScene& scene, Vec3 min, Vec3 max);

  /// Writes the configuration from the camera-control settings: the preset's
  /// bindings and button filter ("Default": Space activates and rotates,
  /// Left Shift pans, Left Ctrl zooms; "Maya": Left Alt activates, left,
  /// middle and right buttons rotate, pan and zoom; "Blender": only the
  /// middle button, which activates and rotates, Shift pans, Ctrl zooms), the
  /// rotation speed, the inertia factors (1 or 0), the movement; clears the
  /// zoom key and roll bindings and disables gestures.
  void apply_settings(const application::tracked::CameraControlSettings& settings);

  /// True when the state is `Idle`.
  bool is_idle() const { return std::holds_alternative<Idle>(state); }

 private:
  std::optional<NavigationMode> held_mode() const;
  bool pointer_event(const toolkit::core::PointerInput& e, CameraScene& scene);
  bool touch_event(const toolkit::core::PointerInput& e, CameraScene& scene);
  bool gesture_event(const GestureInput& e, CameraScene& scene);
  void wheel_pan(CameraScene& scene, const GestureInput& e);
  bool end_pointer_drag(const toolkit::core::PointerInput& e, CameraScene& scene);
  void end_drag(CameraScene& scene);
  void start_drag(CameraScene& scene, DragSource source);
  std::vector<Touch> live_touches(const CameraScene& scene) const;
  bool tick_travel(CameraScene& scene, Duration time_step);
  bool tick_inertia(CameraScene& scene, Duration time_step);
};

// ---------------------------------------------------------------- free operations

/// The inertia for the drag that pointer track `track` just ended: its
/// velocity over its last 100 ms times `factor`, each component held within
/// ±1000 pixels per second. None without a track table, a track or a last
/// gesture. Writes its progress lines to standard output ("Trying to start
/// inertia for track_id: ", ...).
std::optional<Inertia> start_inertia(CameraScene& scene, std::uint8_t track, float factor);

/// Completes a grabbed point at pixel `p` when it is still empty: the picked
/// surface point, else the point under `p` on the plane through the origin
/// facing the camera (when in front of it), else on the plane one unit in
/// front of the camera.
void complete_anchor(CameraScene& scene, std::optional<Vec3>& anchor, Vec2 p);

/// `time_step` added to `elapsed`; an overflow ends the program with
/// "overflow when adding durations".
Duration add_durations(Duration elapsed, Duration time_step);

}  // namespace camera::controller
