/*
 * Turns the speed of a finished drag into a rotation that carries on and fades. One function
 * measures the pointer track's velocity and returns a clamped starting state without storing it.
 * The per-frame step then decays that velocity, feeds the resulting displacement to a fresh
 * navigation style as if it were a drag, and returns the controller to idle once time or speed
 * runs out.
 */
#include <algorithm>
#include <chrono>
#include <cmath>

#include <fmt/format.h>

#include "camera/controller/controller.hpp"
#include "toolkit/core/diagnostics.hpp"

namespace camera::controller {

namespace {

// The velocity limit of inertia, pixels per second, in both directions.
constexpr float kMaxSpeed = 1000.0f;
// Pixels per second; a slower rotation ends at once. From 1000 at decay rate 1 this takes about
// half a second.
constexpr float kStopSpeed = 5.0f;
// With a decay rate of 1 the speed falls to this fraction within a second.
constexpr float kDecayPerSecond = 0.00002f;

void say(const std::string& line) { toolkit::core::print_line(toolkit::core::Stream::Out, line); }

}  // namespace

std::optional<Inertia> start_inertia(CameraScene& scene, std::uint8_t track, float factor) {
  say(fmt::format("Trying to start inertia for track_id: {}", track));
  const std::optional<PointerTrackTable> table = scene.pointer_tracks();
  if (!table) return std::nullopt;
  say("Got track parser");
  const trackparser::PointerTrack* t = table->track(track);
  if (t == nullptr) return std::nullopt;
  say(fmt::format("Got track state for track_id: {}", track));
  const trackparser::GestureRecord& gesture = t->gesture();
  if (!gesture.is_active()) return std::nullopt;
  say(fmt::format("Got last active pointer track for track_id: {}, position: ({}, {})", track,
                  gesture.current.position.x, gesture.current.position.y));
  const trackparser::Point v = trackparser::PointerTrack::velocity(gesture, table->now);
  // A factor of 0 still yields an inertia, which the first positive time step ends as too slow.
  const Vec2 velocity{v.x * factor, v.y * factor};
  say(fmt::format(" Creating inertia with velocity: ({}, {})", velocity.x, velocity.y));
  Inertia inertia;
  // A fling in either direction is held to the same speed.
  inertia.velocity = {std::clamp(velocity.x, -kMaxSpeed, kMaxSpeed), std::clamp(velocity.y, -kMaxSpeed, kMaxSpeed)};
  return inertia;
}

bool CameraController::tick_inertia(CameraScene& scene, Duration time_step) {
  Inertia& inertia = std::get<Inertia>(state);
  // Assigning the state destroys the `Inertia` that `inertia` refers to, so callers must return
  // straight away.
  auto stop = [&] {
    scene.set_navigation(NavigationKind::Ended);
    state = Idle{};
    return true;
  };
  if (inertia.elapsed >= inertia_duration || inertia.decay_rate <= 0.0f) return stop();
  const float dt = std::chrono::duration<float>(time_step).count();
  // A zero step leaves the inertia waiting unchanged.
  if (!(dt > 0.0f)) return false;
  // The power makes the decay independent of frame rate: at rate 1 a 1/60 s step keeps about
  // 0.835, so 1000 becomes 835 and moves about 13.9 pixels.
  const float f = std::pow(kDecayPerSecond, inertia.decay_rate * dt);
  const Vec2 v = inertia.velocity * f;
  // A NaN speed stops as a slow one does.
  if (!(mathlib::length(v) >= kStopSpeed)) return stop();
  const Vec2 displacement = v * dt;
  NavigableCamera& camera = scene.camera();
  // During a temporary orthographic view the camera holds still until 12 pixels have accumulated;
  // velocity and time advance meanwhile.
  if (!camera.has_temporary_orthographic() || inertia.travelled >= 12.0f) {
    std::unique_ptr<NavigationStyle> style = make_navigation_style(turntable);
    style->drag(scene, NavigationMode::Rotate, {std::nullopt, rotation_speed, zoom_speed, {0.0f, 0.0f}, displacement});
    scene.notify_camera_changed();
  }
  inertia.velocity = v;
  inertia.elapsed = add_durations(inertia.elapsed, time_step);
  inertia.travelled += mathlib::length(displacement);
  return true;
}

}  // namespace camera::controller
