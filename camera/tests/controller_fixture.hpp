#pragma once

// A controller test: a fresh platform input state installed for each test,
// events as the toolkit delivers them, and a way to tell what a drag did to
// the camera.

#include <gtest/gtest.h>

#include <memory>

#include "camera/controller/controller.hpp"
#include "scene_fixture.hpp"

namespace camera::testing {

using controller::CameraController;
using toolkit::core::KeyStateInput;
using toolkit::core::PlatformInputState;
using toolkit::core::PointerInput;
using toolkit::core::PointerKind;
using toolkit::core::PointerPhase;

class ControllerTest : public ::testing::Test {
 public:
  static PointerInput pointer(PointerPhase phase, Vec2 at, std::uint8_t button = 0,
                              PointerKind device = PointerKind::Mouse) {
    PointerInput e;
    e.x = at.x;
    e.y = at.y;
    e.button = button;
    e.phase = static_cast<std::uint8_t>(phase);
    e.device = device;
    return e;
  }

 protected:
  void SetUp() override { PlatformInputState::install(input_); }
  void TearDown() override { PlatformInputState::install(nullptr); }

  /// Presses or releases a key or a mouse button in the platform state.
  void key(std::uint32_t code, bool down = true) { input_->apply({code, 1, static_cast<std::uint8_t>(down ? 0 : 1)}); }
  void button(std::uint32_t b, bool down = true) { input_->apply({b, 0, static_cast<std::uint8_t>(down ? 0 : 1)}); }

  /// Down at `from`, then moves halfway and on to `to` (a pan grabs its
  /// point at the first move and follows from the second); returns whether
  /// the down and the last move were consumed.
  std::pair<bool, bool> drag(CameraController& c, FakeScene& s, Vec2 from, Vec2 to, std::uint8_t b = 0) {
    const bool down = c.handle_input(controller::CameraInput{pointer(PointerPhase::Down, from, b)}, s);
    c.handle_input(controller::CameraInput{pointer(PointerPhase::Move, (from + to) * 0.5f, b)}, s);
    const bool move = c.handle_input(controller::CameraInput{pointer(PointerPhase::Move, to, b)}, s);
    return {down, move};
  }
  bool release(CameraController& c, FakeScene& s, Vec2 at, std::uint8_t b = 0) {
    return c.handle_input(controller::CameraInput{pointer(PointerPhase::Up, at, b)}, s);
  }

  std::shared_ptr<PlatformInputState> input_ = std::make_shared<PlatformInputState>();
};

/// What a step did to a camera that started at the default view.
enum class Effect { None, Rotated, Panned, Zoomed, Rolled };

inline const char* name_of(Effect e) {
  switch (e) {
    case Effect::None: return "none";
    case Effect::Rotated: return "rotated";
    case Effect::Panned: return "panned";
    case Effect::Zoomed: return "zoomed";
    case Effect::Rolled: return "rolled";
  }
  return "?";
}

inline Effect effect_of(const mathlib::camera::Camera& before, const mathlib::camera::Camera& after) {
  const float moved = mathlib::length(after.position - before.position);
  const float turned = mathlib::length(after.forward - before.forward);
  const float rolled = mathlib::length(after.up - before.up);
  if (moved < 1e-6f && turned < 1e-6f && rolled < 1e-6f) return Effect::None;
  if (moved < 1e-4f && turned < 1e-6f) return Effect::Rolled;
  if (turned > 1e-4f) return Effect::Rotated;
  const Vec3 d = after.position - before.position;
  // Along the view only: a zoom; across it: a pan.
  return std::fabs(mathlib::dot(d, before.forward)) > 0.999f * moved ? Effect::Zoomed : Effect::Panned;
}

}  // namespace camera::testing
