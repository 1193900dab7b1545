/*
 * Turns pointer, touch, wheel, gesture and key input into camera motion, through a state that is
 * idle, dragging or coasting on inertia. handle_input updates the touch list and the held key mode
 * first, then passes the event to the handler for its kind, which reports whether it consumed it.
 * A consumed event is announced to the scene, and the depth range is refreshed whether or not it
 * was consumed. Drags work from anchors, world points under the pointer that are found when first
 * needed and then kept.
 */
#include "camera/controller/controller.hpp"

#include <algorithm>
#include <cmath>

#include "camera/depth_range.hpp"
#include "camera/rotation.hpp"
#include "trackparser/state/input.hpp"

namespace camera::controller {

using toolkit::core::PlatformInputState;
using toolkit::core::PointerInput;
using toolkit::core::PointerKind;
using toolkit::core::PointerPhase;

// Contents: input conversion; key mode; pointer drags; touch drags; wheel,
// gestures and keys; handle_input; settings.

namespace {

// Values from 3 up all become Up, so the cast only sees smaller ones.
PointerPhase phase_of(const PointerInput& e) {
  // The back end's phases 4 and 5 end a contact as an up does.
  return e.phase >= 3 ? PointerPhase::Up : static_cast<PointerPhase>(e.phase);
}

Vec2 position_of(const PointerInput& e) { return {e.x, e.y}; }

// An unset binding counts as not held. The activation binding in held_mode works the other way:
// when unset, it imposes no condition.
bool is_held(const std::optional<InputBinding>& binding, const PlatformInputState& input) {
  return binding && input.is_held(*binding);
}

}  // namespace

// ---------------------------------------------------------------- input conversion

std::optional<CameraInput> camera_input(const toolkit::core::InputEvent& event) {
  if (const auto* p = std::get_if<toolkit::core::PointerInput>(&event)) return CameraInput{*p};
  if (const auto* k = std::get_if<toolkit::core::KeyStateInput>(&event)) return CameraInput{*k};
  // Wheel events travel on as gestures, so gesture_event is the one place that decides between
  // zooming and panning.
  if (const auto* w = std::get_if<toolkit::core::WheelInput>(&event))
    return CameraInput{GestureInput{GestureKind::Wheel, {w->dx, w->dy}, {w->x, w->y}}};
  return std::nullopt;
}

// ---------------------------------------------------------------- key mode

std::optional<NavigationMode> CameraController::held_mode() const {
  const PlatformInputState& input = PlatformInputState::get();
  if (activation && !input.is_held(*activation)) return std::nullopt;
  if (is_held(roll, input)) return NavigationMode::Roll;
  const bool pan_held = is_held(pan, input);
  const bool zoom_held = is_held(zoom, input);
  // Pan and zoom held together mean roll, so this has to be tested before either of them alone.
  if (pan_held && zoom_held) return NavigationMode::Roll;
  if (pan_held) return NavigationMode::Pan;
  if (zoom_held) return NavigationMode::Zoom;
  // Tested last because rotate may share its binding with activation and is then held in each of
  // the other modes too. With the default preset Space alone rotates, Space and left Shift pan,
  // and adding left Ctrl rolls.
  if (is_held(rotate, input)) return NavigationMode::Rotate;
  return std::nullopt;
}

// ---------------------------------------------------------------- anchors

void complete_anchor(CameraScene& scene, std::optional<Vec3>& anchor, Vec2 p) {
  // An anchor that is already set is kept, so a drag holds on to the same world point from move to
  // move.
  if (anchor) return;
  if (auto hit = scene.pick(p.x, p.y)) {
    anchor = *hit;
    return;
  }
  NavigableCamera& camera = scene.camera();
  const Vec3 o = camera.origin();
  // With no surface under the pointer, the anchor is sought on the plane through the orbit origin
  // that faces the camera; n is the viewing direction.
  const Vec3 n = mathlib::normalize_or_zero(-column(camera.world_transform(), 2));
  const ViewportSize size = scene.viewport_size();
  const Ray ray = camera.pick_ray(p.x, p.y, size.width, size.height);
  const float facing = mathlib::dot(n, ray.direction);
  // A ray almost parallel to the plane would meet it absurdly far away. The negated test also
  // stops NaN. The anchor then stays empty, which callers must allow for.
  if (!(std::fabs(facing) >= 1e-6f)) return;
  // For a ray from (0, 0, 5) along -z and an origin at zero, n is (0, 0, -1), facing is 1 and t =
  // (0 + 5) / 1 = 5, which lands on the origin.
  const float t = (mathlib::dot(o, n) - mathlib::dot(ray.origin, n)) / facing;
  const Vec3 x = ray.origin + ray.direction * t;
  // The point must lie in front of the camera as well as along the ray. A 2D camera's origin is
  // its own position, so its depth here is zero and the plane below is used instead.
  if (t >= 0.0f && mathlib::dot(x - camera.position(), camera.forward()) > 0.0f) {
    anchor = x;
    return;
  }
  // The plane one unit in front of the camera.
  const float t2 = (mathlib::dot(camera.position() + camera.forward(), n) - mathlib::dot(ray.origin, n)) / facing;
  if (t2 >= 0.0f) anchor = ray.origin + ray.direction * t2;
}

// ---------------------------------------------------------------- drags

void CameraController::start_drag(CameraScene& scene, DragSource source) {
  std::unique_ptr<NavigationStyle> style = make_navigation_style(turntable);
  style->begin(scene);
  // Has to come before state is replaced. A drag that takes over from inertia is not starting from
  // idle, so it carries on the same navigation without a second Started.
  if (is_idle()) scene.set_navigation(NavigationKind::Started);
  state = Drag{std::move(source), std::move(style)};
}

void CameraController::end_drag(CameraScene& scene) {
  scene.set_navigation(NavigationKind::Ended);
  state = Idle{};
}

bool CameraController::end_pointer_drag(const PointerInput& e, CameraScene& scene) {
  auto* drag = std::get_if<Drag>(&state);
  if (drag == nullptr) return false;
  const auto* source = std::get_if<PointerSource>(&drag->source);
  if (source == nullptr) return false;
  // Only a rotation can coast; pans, zooms and rolls stop at the release.
  if (source->mode == NavigationMode::Rotate) {
    if (auto inertia = start_inertia(scene, trackparser::track_for(e.device, e.button), pointer_inertia)) {
      // This destroys the Drag that `drag` and `source` point into, so neither may be used
      // afterwards. Ended is not sent here, as the navigation goes on in the inertia.
      state = *inertia;
      return true;
    }
  }
  end_drag(scene);
  return true;
}

bool CameraController::pointer_event(const PointerInput& e, CameraScene& scene) {
  // Comes before the phase is looked at, so with a filter set the other buttons can neither start,
  // move nor end a drag.
  if (button_filter.only && e.button != *button_filter.only) return false;
  const Vec2 p = position_of(e);
  switch (phase_of(e)) {
    case PointerPhase::Down: {
      // Only a running drag blocks a new press; a press during inertia replaces the coasting with
      // a new drag.
      if (!key_mode || std::holds_alternative<Drag>(state)) return false;
      const std::optional<Vec3> anchor = scene.pick(p.x, p.y);
      // The mode is fixed at the press: changing keys during the drag does not switch it. If the
      // pick missed, the anchor is empty and the first move fills it in.
      start_drag(scene, PointerSource{anchor, p, *key_mode});
      return true;
    }
    case PointerPhase::Move: {
      auto* drag = std::get_if<Drag>(&state);
      auto* source = drag ? std::get_if<PointerSource>(&drag->source) : nullptr;
      if (source == nullptr) return false;
      const Vec2 delta = p - source->last_position;
      // A NaN delta counts as a move, as any non-zero one does.
      if (mathlib::dot(delta, delta) == 0.0f) return false;
      complete_anchor(scene, source->anchor, p);
      drag->style->drag(scene, source->mode, {source->anchor, rotation_speed, zoom_speed, p, delta});
      source->last_position = p;
      return true;
    }
    case PointerPhase::Up: return end_pointer_drag(e, scene);
    default: return false;
  }
}

// Combines two sources: the track table tells which fingers are still pressed, the controller's
// own list gives their positions. The result keeps the order of contact, so live[0] is the
// earliest finger still down. Without a table no touch counts as live.
std::vector<Touch> CameraController::live_touches(const CameraScene& scene) const {
  std::vector<Touch> live;
  const std::optional<PointerTrackTable> table = scene.pointer_tracks();
  if (!table) return live;
  for (const Touch& t : touches)
    if (table->is_live(t.track)) live.push_back(t);
  return live;
}

bool CameraController::touch_event(const PointerInput& e, CameraScene& scene) {
  const std::vector<Touch> live = live_touches(scene);
  switch (phase_of(e)) {
    case PointerPhase::Down: {
      if (live.empty()) return false;
      auto* drag = std::get_if<Drag>(&state);
      if (drag == nullptr) {
        // Touch tracks begin at slot 5, so button 0 is track 5. handle_input uses the same offset,
        // and the two must agree for the lookups to match.
        const auto id = static_cast<std::uint8_t>(e.button + 5);
        if (live.size() == 1) {
          start_drag(scene, OneFingerSource{std::nullopt, id, position_of(e), 0.0f});
        } else {
          start_drag(scene, TwoFingerSource{});
        }
        return true;
      }
      if (std::holds_alternative<OneFingerSource>(drag->source) && live.size() >= 2) {
        // Only the source changes: the drag keeps its style and no second Started is sent. Both
        // anchors start empty and are found on the next move.
        drag->source = TwoFingerSource{};
        return true;
      }
      return false;
    }
    case PointerPhase::Move: {
      auto* drag = std::get_if<Drag>(&state);
      if (drag == nullptr) return false;
      if (auto* two = std::get_if<TwoFingerSource>(&drag->source)) {
        if (live.size() < 2) return false;
        // Only the two earliest live fingers steer; further ones are ignored.
        complete_anchor(scene, two->first_anchor, live[0].position);
        complete_anchor(scene, two->second_anchor, live[1].position);
        drag->style->two_finger(scene, {two->first_anchor, live[0].position},
                                {two->second_anchor, live[1].position});
        return true;
      }
      auto* one = std::get_if<OneFingerSource>(&drag->source);
      if (one == nullptr || live.empty()) return false;
      const Vec2 p = live[0].position;
      const Vec2 delta = p - one->last_position;
      if (mathlib::dot(delta, delta) == 0.0f) return false;
      // Adds up the path, not the distance from the start: 7 pixels out and 7 back count as 14.
      one->travelled += mathlib::length(delta);
      // In a temporary orthographic view a short touch must not end the view
      // by rotating: the finger has to travel 12 pixels first.
      if (one->travelled < 12.0f && scene.camera().has_temporary_orthographic()) {
        // Kept up to date while waiting, so the rotation starts without a jump. With moves of 5
        // pixels the sums 5 and 10 are swallowed, and the third move, at 15, rotates by its own 5
        // only.
        one->last_position = p;
        return false;
      }
      complete_anchor(scene, one->anchor, p);
      drag->style->drag(scene, NavigationMode::Rotate, {one->anchor, rotation_speed, zoom_speed, p, delta});
      one->last_position = p;
      return true;
    }
    case PointerPhase::Up: return end_touch_phase(scene);
    default: return false;
  }
}

bool CameraController::end_touch_phase(CameraScene& scene) {
  auto* drag = std::get_if<Drag>(&state);
  if (drag == nullptr || std::holds_alternative<PointerSource>(drag->source)) return false;
  const std::vector<Touch> live = live_touches(scene);
  // Read before drag->source is reassigned below.
  const bool two = std::holds_alternative<TwoFingerSource>(drag->source);
  if (live.size() == 1 && two) {
    // The remaining finger starts afresh from where it is now, so lifting the other one does not
    // make the camera jump. Its anchor and travelled distance start again too.
    drag->source = OneFingerSource{std::nullopt, live[0].track, live[0].position, 0.0f};
  } else if (live.empty()) {
    // Only a one-finger drag can coast. When the last fingers of a two-finger drag leave together,
    // navigation ends at once.
    if (!two) {
      const std::uint8_t track = std::get<OneFingerSource>(drag->source).track;
      if (auto inertia = start_inertia(scene, track, touch_inertia)) {
        state = *inertia;
        return true;
      }
    }
    end_drag(scene);
  } else if (live.size() >= 2 && !two) {
    drag->source = TwoFingerSource{};
  }
  return true;
}

// ---------------------------------------------------------------- wheel, gestures and keys

// A wheel turns in place: the pointer stays where it is, so grabbing the
// point under it and panning that point back under the pointer would move
// nothing. The wheel instead carries the picture by its amounts, as a
// scroll area's content follows the wheel: turned away from the user (SDL's
// positive y) the picture moves down, tilted right (positive x) it moves
// left. A 2D view is orthographic and moves as a whole, so the pan is made
// from the panel's middle, in steps short enough that both ends stay inside
// the panel (pick rays stop at its edges).
void CameraController::wheel_pan(CameraScene& scene, const GestureInput& e) {
  // Pixel y grows downwards, so the wheel's y keeps its sign while x is negated.
  const Vec2 offset{-e.delta.x * kWheelPanPixels, e.delta.y * kWheelPanPixels};
  if (!std::isfinite(offset.x) || !std::isfinite(offset.y)) return;
  const ViewportSize size = scene.viewport_size();
  const Vec2 middle{(static_cast<float>(size.width) - 1.0f) * 0.5f, (static_cast<float>(size.height) - 1.0f) * 0.5f};
  // At least 1, so that an empty panel, whose middle is (-0.5, -0.5), cannot give a zero or
  // negative divisor.
  const float room = std::max(std::min(middle.x, middle.y), 1.0f);
  // A delta past any wheel's pans at most this many steps.
  constexpr float kMostSteps = 256.0f;
  // In an 800 x 600 panel room is 299.5, so an offset of 700 pixels takes ceil(2.34) = 3 steps of
  // about 233 pixels each.
  const float steps = std::clamp(std::ceil(mathlib::length(offset) / room), 1.0f, kMostSteps);
  for (int i = 0; i < static_cast<int>(steps); ++i) {
    // Grabbed anew in each step, because the pan before it has moved another point to the middle.
    std::optional<Vec3> grabbed;
    complete_anchor(scene, grabbed, middle);
    if (!grabbed) break;
    pan_to_anchor(scene, *grabbed, middle + offset * (1.0f / steps));
  }
  // The point a later gesture grabs must lie under the pointer: the one
  // grabbed before now lies elsewhere.
  gesture_anchor.reset();
  last_gesture_position = e.position;
}

bool CameraController::gesture_event(const GestureInput& e, CameraScene& scene) {
  if (!gestures_enabled) return false;
  NavigableCamera& camera = scene.camera();
  const bool non_zero = e.delta.x != 0.0f || e.delta.y != 0.0f;
  enum class Step { None, Pan, Zoom } step = Step::None;
  float amount = 0.0f;
  // The 3D wheel zooms by steps and needs no anchor. A 3D wheel event with only a sideways delta
  // matches no branch and ends up unconsumed.
  if (e.kind == GestureKind::Wheel && camera.is_3d() && e.delta.y != 0.0f) {
    camera::step_zoom(camera, e.delta.y, step_zoom);
    return true;
  }
  if (e.kind == GestureKind::Wheel && !camera.is_3d()) {
    if (!non_zero) return false;
    wheel_pan(scene, e);
    return true;
  }
  if (e.kind == GestureKind::Pan) {
    if (non_zero) step = Step::Pan;
  } else if (e.kind == GestureKind::Magnify && e.delta.x != 0.0f) {
    step = Step::Zoom;
    amount = e.delta.x;
  }
  if (step == Step::None) return false;
  // A jump of more than 50 pixels since the last gesture counts as a new gesture, which must grab
  // its own point.
  if (mathlib::length(e.position - last_gesture_position) > 50.0f) gesture_anchor.reset();
  complete_anchor(scene, gesture_anchor, e.position);
  if (step == Step::Pan) {
    // The anchor can still be empty when neither a surface nor a plane was hit; the pan is then
    // skipped, though the event counts as consumed.
    if (gesture_anchor) pan_to_anchor(scene, *gesture_anchor, e.position);
  } else {
    zoom_towards(scene, gesture_anchor, zoom_speed, amount);
  }
  last_gesture_position = e.position;
  return true;
}

// ---------------------------------------------------------------- handle_input

bool CameraController::handle_input(const CameraInput& event, CameraScene& scene) {
  const auto* pointer = std::get_if<PointerInput>(&event);
  const bool touch = pointer != nullptr && pointer->device == PointerKind::Touch;
  if (touch) {
    // The list is updated before touch_event runs, because live_touches reads it: a new finger
    // must already be in it, and a lifted one already gone.
    const auto id = static_cast<std::uint8_t>(pointer->button + 5);
    const auto at = std::find_if(touches.begin(), touches.end(), [id](const Touch& t) { return t.track == id; });
    switch (phase_of(*pointer)) {
      case PointerPhase::Down:
        // A repeated Down for a known finger adds no second entry, which would make one finger
        // count as two.
        if (at == touches.end()) touches.push_back({id, position_of(*pointer)});
        break;
      case PointerPhase::Move:
        if (at != touches.end()) at->position = position_of(*pointer);
        break;
      case PointerPhase::Up:
        std::erase_if(touches, [id](const Touch& t) { return t.track == id; });
        break;
      default: break;
    }
  }
  // Worked out for each event ahead of the dispatch, since pointer_event reads it on a press.
  // Where a mouse button selects the mode, PlatformInputState must already hold that button when
  // its Down arrives.
  key_mode = held_mode();

  bool consumed = false;
  if (pointer != nullptr) {
    consumed = touch ? touch_event(*pointer, scene) : pointer_event(*pointer, scene);
  } else if (const auto* key = std::get_if<toolkit::core::KeyStateInput>(&event)) {
    if (key->transition == 0) {
      auto matches = [key](const std::optional<InputBinding>& b) {
        // Device and code must both match, so a mouse button and a key with the same number are
        // not confused.
        return b && static_cast<std::uint8_t>(b->device) == key->source && b->code == key->code;
      };
      if (matches(zoom_in)) {
        camera::step_zoom(scene.camera(), 1.0f, step_zoom);
        consumed = true;
      } else if (matches(zoom_out)) {
        camera::step_zoom(scene.camera(), -1.0f, step_zoom);
        consumed = true;
      }
    }
  } else if (const auto* gesture = std::get_if<GestureInput>(&event)) {
    consumed = gesture_event(*gesture, scene);
  }
  if (consumed) scene.notify_camera_changed();
  camera_scene_depth_range(scene);
  return consumed;
}

bool CameraController::handle_input(const toolkit::core::InputEvent& event, CameraScene& scene) {
  if (auto input = camera_input(event)) return handle_input(*input, scene);
  camera_scene_depth_range(scene);
  return false;
}

// ---------------------------------------------------------------- settings

void CameraController::apply_settings(const application::tracked::CameraControlSettings& settings) {
  using application::tracked::CameraMovement;
  using application::tracked::KeymapPreset;
  constexpr std::uint32_t kSpace = 44, kLeftCtrl = 224, kLeftShift = 225, kLeftAlt = 226;
  constexpr std::uint32_t kLeftButton = 0, kRightButton = 1, kMiddleButton = 2;
  switch (*settings.keymap_preset) {
    case KeymapPreset::Maya:
      button_filter = {};
      activation = InputBinding::key(kLeftAlt);
      rotate = InputBinding::button(kLeftButton);
      pan = InputBinding::button(kMiddleButton);
      zoom = InputBinding::button(kRightButton);
      break;
    case KeymapPreset::Blender:
      // Only the middle button drags, and it is both activation and rotate: alone it rotates, with
      // left Shift it pans, with left Ctrl it zooms.
      button_filter = {kMiddleButton};
      activation = InputBinding::button(kMiddleButton);
      rotate = InputBinding::button(kMiddleButton);
      pan = InputBinding::key(kLeftShift);
      zoom = InputBinding::key(kLeftCtrl);
      break;
    case KeymapPreset::Default:
    default:
      button_filter = {};
      activation = InputBinding::key(kSpace);
      rotate = InputBinding::key(kSpace);
      pan = InputBinding::key(kLeftShift);
      zoom = InputBinding::key(kLeftCtrl);
      break;
  }
  rotation_speed = *settings.rotation_speed;
  pointer_inertia = *settings.pointer_inertia ? 1.0f : 0.0f;
  touch_inertia = *settings.touch_inertia ? 1.0f : 0.0f;
  // Read when a drag starts, so a drag already running keeps the style it began with.
  turntable = *settings.movement == CameraMovement::Turntable;
  // Cleared on each call, so step-zoom keys, a roll binding or enabled gestures have to be set
  // after the settings are applied, not before.
  zoom_in.reset();
  zoom_out.reset();
  roll.reset();
  gestures_enabled = false;
}

}  // namespace camera::controller
