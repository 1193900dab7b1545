/*
 * Exercises the navigation styles and step_zoom directly, without a controller: a FakeScene is put
 * into a known view, given a drag, a two-finger step or a zoom step, and its camera is compared
 * with expected values. The 3D scene starts with a perspective camera on +Z, 5 units from the
 * origin and looking at it. Anchors are world points; pans and orthographic two-finger steps are
 * judged by projecting them back to pixels. The last test asks only that the camera stays finite
 * in degenerate scenes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "camera/navigation_style.hpp"
#include "camera/rotation.hpp"
#include "scene_fixture.hpp"

namespace camera {
namespace {

using mathlib::camera::Orthographic;
using mathlib::camera::Perspective;
using testing::expect_near;
using testing::FakeScene;

// The polar angle of the camera about the origin, from world +Y.
float polar_angle(const FakeScene& s) {
  const Vec3 d = mathlib::normalize_or_zero(s.cam.position - s.origin);
  // 0 is straight above, pi straight below. On the origin itself d is zero and the angle comes out
  // as pi / 2, not as NaN.
  return std::acos(d.y);
}

// Both speeds are 0.5, the 0.5f in the expected values below. A rotation then turns by 0.5 x
// 0.0065 = 0.00325 radians a pixel.
DragStep drag_by(Vec2 delta, Vec2 position = {100, 50}, std::optional<Vec3> anchor = std::nullopt) {
  return {anchor, 0.5f, 0.5f, position, delta};
}

TEST(TurntableStyle, DragsNeverPassThePoles) {
  FakeScene s;
  TurntableStyle style;
  // Far upward and downward drags stop at 0.087 and 3.054 radians.
  for (float dy : {3000.0f, -3000.0f}) {
    // One drag asks for 3000 x 0.00325 = 9.75 radians, more than a full turn, so even the first
    // would cross the pole if it were not held back. The downward drags start from the upper limit
    // and leave the camera at the lower one, which the yaw check after the loop relies on.
    for (int i = 0; i < 10; ++i) style.drag(s, NavigationMode::Rotate, drag_by({0, dy}));
    const float limit = dy > 0 ? 0.087f : 3.054f;
    EXPECT_NEAR(polar_angle(s), limit, 1e-4f) << dy;
    EXPECT_NEAR(mathlib::length(s.cam.position), 5.0f, 1e-4f) << "orbits at its distance";
  }
  // At the lower limit a further drag that would pass it only yaws.
  const float before = std::atan2(s.cam.position.x, s.cam.position.z);
  // The 50 pixels would add another 0.1625 radians past the limit and are dropped, while the 100
  // across still turn by -0.325.
  style.drag(s, NavigationMode::Rotate, drag_by({100, -50}));
  EXPECT_NEAR(polar_angle(s), 3.054f, 1e-4f);
  EXPECT_NEAR(std::atan2(s.cam.position.x, s.cam.position.z) - before, -100 * 0.5f * 0.0065f, 1e-4f);
  EXPECT_NEAR(mathlib::cross(s.cam.forward, s.cam.up).y, 0.0f, 1e-5f) << "the right axis stays level";
}

TEST(TrackballStyle, RotatesAboutTheCameraAxes) {
  FakeScene s;
  TrackballStyle style;
  // 100 pixels right: -0.325 radians about the camera's up axis.
  style.drag(s, NavigationMode::Rotate, drag_by({100, 0}));
  // -0.325 radians, which carries the camera left to about (-1.60, 0, 4.74).
  const float a = -100 * 0.5f * 0.0065f;
  expect_near(s.cam.position, {5 * std::sin(a), 0, 5 * std::cos(a)}, 1e-5f, "orbit");
  expect_near(s.cam.forward, {-std::sin(a), 0, -std::cos(a)}, 1e-5f, "still looks at the origin");
  // Tiny moves do nothing.
  const mathlib::camera::Camera before = s.cam;
  style.drag(s, NavigationMode::Rotate, drag_by({1e-5f, 0}));
  EXPECT_EQ(s.cam, before);
}

TEST(NavigationStyle, RotatingEndsATemporaryOrthographicView) {
  FakeScene s;
  s.camera().enter_temporary_orthographic({0, 0, 0}, 2.0f);
  ASSERT_TRUE(s.camera().has_temporary_orthographic());
  // 10 pixels are enough here: the twelve-pixel wait for a finger belongs to the controller, not
  // to the style.
  TrackballStyle().drag(s, NavigationMode::Rotate, drag_by({10, 0}));
  EXPECT_FALSE(s.camera().has_temporary_orthographic());
  EXPECT_TRUE(std::holds_alternative<Perspective>(s.cam.projection));
}

TEST(NavigationStyle, PanKeepsTheAnchorUnderThePointer) {
  struct Row {
    const char* name;
    bool is_3d;
    bool turntable;
    NavigationMode mode;
    ProjectionType projection;
  };
  // In a 2D view a rotate drag pans, with either style.
  const Row rows[] = {
      {"perspective pan", true, false, NavigationMode::Pan, Perspective{0.8f}},
      {"orthographic pan", true, true, NavigationMode::Pan, Orthographic{6.0f}},
      {"2D rotate drag, trackball", false, false, NavigationMode::Rotate, Orthographic{10.0f}},
      {"2D rotate drag, turntable", false, true, NavigationMode::Rotate, Orthographic{10.0f}},
  };
  for (const Row& r : rows) {
    FakeScene s(r.is_3d);
    s.cam.projection = r.projection;
    auto style = make_navigation_style(r.turntable);
    const Vec3 anchor = r.is_3d ? Vec3{0.5f, 0.25f, 1.0f} : Vec3{1.0f, -2.0f, 0.0f};
    for (Vec2 pointer : {Vec2{120, 40}, Vec2{60, 70}, Vec2{150, 90}}) {
      // The delta stays (5, 5) while the pointer jumps much farther, so the check holds only if
      // the pan works from the position and the anchor and does not add up deltas.
      style->drag(s, r.mode, drag_by({5, 5}, pointer, anchor));
      expect_near(s.pixel_of(anchor), pointer, 2e-3f, r.name);
    }
    if (r.is_3d) expect_near(s.origin, anchor, 0, "the anchor becomes the origin");
  }
}

TEST(NavigationStyle, DragZoomMovesAlongTheViewOrShrinksTheWidth) {
  FakeScene s;
  TrackballStyle style;
  // Without an anchor: 0.01 x zoom speed x dy world units.
  style.drag(s, NavigationMode::Zoom, drag_by({0, 40}));
  expect_near(s.cam.position, {0, 0, 5 - 0.01f * 0.5f * 40}, 1e-6f, "no anchor");
  // With one: that fraction of the distance to it (at least 0.1).
  style.drag(s, NavigationMode::Zoom, drag_by({0, 40}, {100, 50}, Vec3{0, 0, -6}));
  // From z = 4.8 the anchor is 10.8 away, and the same 40 pixels now stand for a fraction of 0.2:
  // the camera moves 2.16 units, to z = 2.64.
  expect_near(s.cam.position, {0, 0, 4.8f - 0.2f * 10.8f}, 1e-5f, "anchored");
  EXPECT_EQ(s.origin, (Vec3{0, 0, -6}));

  FakeScene o;
  o.cam.projection = Orthographic{2.0f};
  style.drag(o, NavigationMode::Zoom, drag_by({0, 100}));
  EXPECT_FLOAT_EQ(std::get<Orthographic>(o.cam.projection).width, 1.0f);
  // The fraction is now 5000, which would make the width negative; it stops at 0.001 instead.
  style.drag(o, NavigationMode::Zoom, drag_by({0, 1e6f}));
  EXPECT_FLOAT_EQ(std::get<Orthographic>(o.cam.projection).width, 0.001f);
}

TEST(StepZoom, MovesAFractionOfTheWayToTheOrigin) {
  FakeScene s;
  step_zoom(s.camera(), 1.0f, 0.1f);
  expect_near(s.cam.position, {0, 0, 4.5f}, 1e-6f, "10 % of 5 units");
  for (int i = 0; i < 9; ++i) step_zoom(s.camera(), 1.0f, 0.1f);
  // Each step takes a tenth of what is left, so ten steps leave 5 x 0.9^10, about 1.74.
  EXPECT_NEAR(s.cam.position.z, 5.0f * std::pow(0.9f, 10.0f), 1e-5f);
  EXPECT_GT(s.cam.position.z, 0.0f) << "never reaches the origin";

  FakeScene o;
  o.cam.projection = Orthographic{2.0f};
  step_zoom(o.camera(), -1.0f, 0.1f);
  EXPECT_FLOAT_EQ(std::get<Orthographic>(o.cam.projection).width, 2.2f);
  step_zoom(o.camera(), 100.0f, 0.1f);
  EXPECT_FLOAT_EQ(std::get<Orthographic>(o.cam.projection).width, 0.001f);
}

// Only the part of the drag at right angles to the line from the viewport centre turns the view,
// by that part divided by the radius. At the centre the radius is zero and there is no such
// direction, so nothing turns.
TEST(TrackballStyle, RollTurnsAboutTheViewAxisByTheTangentialDrag) {
  struct Row {
    const char* name;
    Vec2 position;
    Vec2 delta;
    bool turns;
  };
  // The viewport centre is (100.5, 50.5).
  const Row rows[] = {
      {"at the centre", {100.5f, 50.5f}, {10, 10}, false},
      {"radial drag", {150.5f, 50.5f}, {10, 0}, false},
      {"tangential drag", {150.5f, 50.5f}, {0, 10}, true},
  };
  for (const Row& r : rows) {
    FakeScene s;
    TrackballStyle().drag(s, NavigationMode::Roll, drag_by(r.delta, r.position));
    if (r.turns) {
      // 10 pixels along a circle of radius 50: 0.2 radians about the view axis.
      expect_near(s.cam.up, {-std::sin(0.2f), std::cos(0.2f), 0}, 1e-5f, r.name);
    } else {
      EXPECT_EQ(s.cam.up, (Vec3{0, 1, 0})) << r.name;
    }
    expect_near(s.cam.position, {0, 0, 5}, 1e-5f, r.name);
  }
  FakeScene t;
  TurntableStyle().drag(t, NavigationMode::Roll, drag_by({0, 10}, {150.5f, 50.5f}));
  EXPECT_EQ(t.cam, mathlib::camera::Camera{}) << "the turntable does not roll";
}

// Two anchors on the plane z = 0 and the pixels where they appear.
struct TwoAnchors {
  Vec3 a1{-1, 0, 0};
  Vec3 a2{1, 0, 0};
};

TEST(TwoFinger, OrthographicStepPutsTheAnchorsUnderTheFingers) {
  for (bool turntable : {true, false}) {
    FakeScene s;
    s.cam.projection = Orthographic{8.0f};
    TwoAnchors a;
    auto style = make_navigation_style(turntable);
    style->begin(s);
    const Vec2 p1 = s.pixel_of(a.a1), p2 = s.pixel_of(a.a2);
    // The fingers spread apart and move: the view narrows and follows.
    const Vec2 q1 = p1 + Vec2{-20, 5}, q2 = p2 + Vec2{20, 5};
    // Both fingers go down by 5 and apart by 40 in all, without a twist, so the turntable, which
    // does not roll, can follow them as well as the trackball.
    style->two_finger(s, {a.a1, q1}, {a.a2, q2});
    expect_near(s.pixel_of(a.a1), q1, 1e-2f, "first");
    expect_near(s.pixel_of(a.a2), q2, 1e-2f, "second");
    expect_near(s.origin, {0, 0, 0}, 1e-6f, "midpoint of the anchors");
    // Missing anchors: nothing happens.
    const mathlib::camera::Camera before = s.cam;
    // One anchor is not enough, even though the second finger moved: the step is skipped whole.
    style->two_finger(s, {std::nullopt, q1}, {a.a2, q2 + Vec2{9, 9}});
    EXPECT_EQ(s.cam, before);
  }
}

TEST(TwoFinger, PerspectiveStepMovesHalfwayToWhereTheAnchorsMeetTheFingers) {
  FakeScene s;
  TwoAnchors a;
  TurntableStyle style;
  const Vec2 p1 = s.pixel_of(a.a1), p2 = s.pixel_of(a.a2);
  // Fingers where the anchors are: the camera stays.
  style.two_finger(s, {a.a1, p1}, {a.a2, p2});
  expect_near(s.cam.position, {0, 0, 5}, 1e-3f, "no move");
  // Fingers spread symmetrically: the camera comes closer along its axis.
  style.two_finger(s, {a.a1, p1 + Vec2{-30, 0}}, {a.a2, p2 + Vec2{30, 0}});
  // A step goes only halfway, so the new distance is checked against bounds and not against an
  // exact value.
  EXPECT_NEAR(s.cam.position.x, 0.0f, 1e-3f);
  EXPECT_NEAR(s.cam.position.y, 0.0f, 1e-3f);
  EXPECT_LT(s.cam.position.z, 5.0f);
  EXPECT_GT(s.cam.position.z, 0.0f);
}

TEST(TrackballStyle, TwistRecordsItsStartThenRollsToKeepIt) {
  FakeScene s;
  s.cam.projection = Orthographic{8.0f};
  TwoAnchors a;
  TrackballStyle style;
  style.begin(s);
  const Vec2 p1 = s.pixel_of(a.a1), p2 = s.pixel_of(a.a2);
  // The first step records the angle between anchors and fingers.
  const Vec2 tilt{0, 10};
  // Moving one finger 10 pixels up and the other 10 down tilts their line against that of the
  // anchors, so the angle stored by this step cannot be zero.
  style.two_finger(s, {a.a1, p1 - tilt}, {a.a2, p2 + tilt});
  const float recorded = style.recorded_angle();
  EXPECT_NE(recorded, 0.0f);
  // The fingers turn further: the camera rolls so that the anchors, seen
  // from it, turn with them.
  const Vec2 mid = (p1 + p2) * 0.5f;
  const float turn = 0.3f;
  auto turned = [&](Vec2 p) {
    const Vec2 d = p - mid;
    return mid + Vec2{d.x * std::cos(turn) - d.y * std::sin(turn), d.x * std::sin(turn) + d.y * std::cos(turn)};
  };
  const Vec2 q1 = turned(p1 - tilt), q2 = turned(p2 + tilt);
  style.two_finger(s, {a.a1, q1}, {a.a2, q2});
  const Vec2 d_fingers = q2 - q1;
  const Vec2 d_anchors = s.pixel_of(a.a2) - s.pixel_of(a.a1);
  const float seen = std::atan2(d_anchors.y, d_anchors.x) - std::atan2(d_fingers.y, d_fingers.x);
  // The anchors' line was level and the fingers' line sloped down by 20 pixels over its width,
  // hence the minus sign.
  const float started = -std::atan2(2 * tilt.y, (p2 - p1).x);
  EXPECT_NEAR(seen, started, 1e-3f) << "anchors keep the recorded angle to the fingers";
  // The recorded angle holds for the steps that follow; recording it anew each time would leave no
  // twist to roll by.
  EXPECT_FLOAT_EQ(style.recorded_angle(), recorded);
}

}  // namespace
}  // namespace camera

namespace camera {
namespace {

bool is_finite_camera(const mathlib::camera::Camera& c) {
  // p is taken by value so that decltype(p) is the plain type; a reference would not match
  // Perspective.
  const bool projection_finite = std::visit([](auto p) {
    if constexpr (std::is_same_v<decltype(p), Perspective>) {
      return std::isfinite(p.fov_y);
    } else {
      // A width of zero or less is finite but leaves no view, so it fails as well.
      return std::isfinite(p.width) && p.width > 0.0f;
    }
  }, c.projection);
  return is_finite(c.position) && is_finite(c.forward) && is_finite(c.up) && std::isfinite(c.near) &&
         std::isfinite(c.far) && projection_finite;
}

// Degenerate scenes (an empty viewport, up along the view, the camera on its
// origin) put through every navigation step: the camera stays finite.
TEST(NavigationStyle, DegenerateScenesNeverMakeTheCameraNonFinite) {
  struct Row {
    const char* name;
    void (*set_up)(FakeScene&);
  };
  const Row rows[] = {
      {"empty viewport", [](FakeScene& s) { s.size = {0, 0}; }},
      {"one-pixel viewport", [](FakeScene& s) { s.size = {1, 1}; }},
      {"up along the view", [](FakeScene& s) { s.cam.up = {0, 0, -1}; }},
      {"zero up", [](FakeScene& s) { s.cam.up = {0, 0, 0}; }},
      {"camera on its origin", [](FakeScene& s) { s.origin = s.cam.position; }},
      {"orthographic on its origin", [](FakeScene& s) {
         s.origin = s.cam.position;
         s.cam.projection = Orthographic{2.0f};
       }},
  };
  for (const Row& r : rows) {
    for (bool turntable : {false, true}) {
      FakeScene s;
      r.set_up(s);
      auto style = make_navigation_style(turntable);
      style->begin(s);
      // The modes run one after another on the same scene, so a bad value left by one also reaches
      // the next.
      for (NavigationMode mode : {NavigationMode::Rotate, NavigationMode::Pan, NavigationMode::Zoom,
                                  NavigationMode::Roll}) {
        // The anchor is the camera's own position, so its distance is zero and gives no direction.
        style->drag(s, mode, drag_by({7, -3}, {0, 0}, s.cam.position));
        style->drag(s, mode, drag_by({7, -3}, {3, 2}, std::nullopt));
        EXPECT_TRUE(is_finite_camera(s.cam)) << r.name << " mode " << int(mode);
      }
      // Both anchors coincide and so do both fingers: there is no spread and no angle to work
      // with.
      style->two_finger(s, {s.cam.position, {0, 0}}, {s.cam.position, {0, 0}});
      step_zoom(s.camera(), 1.0f, 0.1f);
      s.camera().enter_temporary_orthographic(s.cam.position, 0.0f);
      s.camera().leave_temporary_orthographic(0.0f);
      EXPECT_TRUE(is_finite_camera(s.cam)) << r.name;
    }
  }
}

}  // namespace
}  // namespace camera
