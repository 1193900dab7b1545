/*
 * Exercises the default operations of the 3D camera, the reversed-depth matrices and the 2D
 * camera. A `FakeScene` supplies the camera under test, and the tests read its plain state (`cam`,
 * `cam2d`, `origin`, `saved`) back after calling through the interface. Refusals are checked twice
 * over: by the captured standard output and by comparing the camera with a copy taken before the
 * call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "camera/cameras.hpp"
#include "camera/projection.hpp"
#include "camera/rotation.hpp"
#include "scene_fixture.hpp"

namespace camera {
namespace {

using testing::expect_near;
using testing::FakeScene;
using mathlib::camera::Orthographic;
using mathlib::camera::Perspective;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
const std::string kRefusal = "Warning: Attempted to set camera position to NaN. Operation aborted.\n";

// The camera stands at (0, 0, 5) looking down -Z. The third column is minus the forward vector, so
// it reads +Z.
TEST(NavigableCamera, WorldTransformOfTheDefaultView) {
  FakeScene s;
  const Mat4 m = s.camera().world_transform();
  expect_near(column(m, 0), {1, 0, 0}, 1e-6f, "right");
  expect_near(column(m, 1), {0, 1, 0}, 1e-6f, "up");
  expect_near(column(m, 2), {0, 0, 1}, 1e-6f, "back");
  expect_near(column(m, 3), {0, 0, 5}, 1e-6f, "position");
}

TEST(NavigableCamera, SetWorldTransformTakesFinitePosesAndRefusesOthers) {
  // The y axis is 2 long on purpose, so the expected up of length 1 shows that it is normalised.
  // The z axis (1, 0, 0) must come out as forward (-1, 0, 0).
  const Mat4 good = transform_from({0, 0, -1}, {0, 2, 0}, {1, 0, 0}, {3, 4, 5});
  struct Row {
    const char* name;
    Mat4 transform;
    bool taken;
  };
  const Row rows[] = {
      {"a turned and moved frame", good, true},
      {"NaN in the translation", transform_from({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {kNaN, 0, 0}), false},
      {"infinite translation", transform_from({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, kInf, 0}), false},
      {"zero y axis (no up)", transform_from({1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {1, 2, 3}), false},
      {"NaN axis", transform_from({1, 0, 0}, {0, kNaN, 0}, {0, 0, 1}, {1, 2, 3}), false},
  };
  for (const Row& r : rows) {
    // A fresh scene for each row keeps one row's pose out of the next.
    FakeScene s;
    const mathlib::camera::Camera before = s.cam;
    ::testing::internal::CaptureStdout();
    s.camera().set_world_transform(r.transform);
    const std::string out = ::testing::internal::GetCapturedStdout();
    if (r.taken) {
      EXPECT_EQ(out, "") << r.name;
      expect_near(s.cam.position, {3, 4, 5}, 0, r.name);
      expect_near(s.cam.forward, {-1, 0, 0}, 0, r.name);
      expect_near(s.cam.up, {0, 1, 0}, 0, r.name);
    } else {
      EXPECT_EQ(out, kRefusal) << r.name;
      // Comparing the whole camera also catches a partial write, such as a finite position stored
      // before the bad up vector was noticed.
      EXPECT_EQ(s.cam, before) << r.name;
    }
  }
}

TEST(NavigableCamera, RotateAboutOriginOrbitsTheOrigin) {
  FakeScene s;
  // The camera at (0, 0, 5) is 4 units from this origin along +Z; after the quarter turn those 4
  // units lie along +X, giving (4, 0, 1).
  s.origin = {0, 0, 1};
  // A quarter turn about the camera's up axis: from +Z of the origin to +X.
  s.camera().rotate_about_origin({0, 1, 0}, std::acos(0.0f));
  expect_near(s.cam.position, {4, 0, 1}, 1e-5f, "position");
  expect_near(s.cam.forward, {-1, 0, 0}, 1e-6f, "forward");
  expect_near(s.cam.up, {0, 1, 0}, 1e-6f, "up");

  const mathlib::camera::Camera before = s.cam;
  ::testing::internal::CaptureStdout();
  s.camera().rotate_about_origin({0, 1, 0}, kNaN);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), kRefusal);
  EXPECT_EQ(s.cam, before);
}

TEST(NavigableCamera, SetForwardStoresAUnitVectorOrZero) {
  FakeScene s;
  // The length is 5, so 3 and 4 become 0.6 and 0.8. The zero and NaN inputs below must both end as
  // the zero vector.
  s.camera().camera_mut().set_forward({0, 3, 4});
  expect_near(s.cam.forward, {0, 0.6f, 0.8f}, 1e-7f);
  s.camera().camera_mut().set_forward({0, 0, 0});
  EXPECT_EQ(s.cam.forward, (Vec3{0, 0, 0}));
  s.camera().camera_mut().set_forward({kNaN, 0, 0});
  EXPECT_EQ(s.cam.forward, (Vec3{0, 0, 0}));
}

// The horizontal clip coordinate of a point `offset` units right of `at` on
// the plane facing the camera: equal coordinates mean equal visible widths.
float clip_x(FakeScene& s, Vec3 at, float offset) {
  // The division by w makes the perspective and orthographic results comparable.
  const mathlib::Vec4 c = s.camera().camera().view_projection(s.size.width, s.size.height) *
                          mathlib::Vec4{at.x + offset, at.y, at.z, 1.0f};
  return c.x / c.w;
}

TEST(TemporaryOrthographic, ThePivotPlaneKeepsItsWidthBothWays) {
  // Wide, tall and square viewports, since the orthographic width depends on the aspect. At depth
  // 6 and field of view 0.5585 it is 2 x 6 x 0.2867 x aspect, about 6.88 for aspect 2.
  for (ViewportSize size : {ViewportSize{200, 100}, ViewportSize{100, 200}, ViewportSize{64, 64}}) {
    FakeScene s;
    s.size = size;
    const float aspect = navigation_aspect(size.width, size.height);
    const Vec3 pivot{0, 0, -1};  // 6 units in front of the camera
    const float perspective = clip_x(s, pivot, 0.5f);
    s.camera().enter_temporary_orthographic(pivot, aspect);
    ASSERT_TRUE(s.camera().has_temporary_orthographic());
    ASSERT_TRUE(std::holds_alternative<Orthographic>(s.cam.projection));
    EXPECT_NEAR(clip_x(s, pivot, 0.5f), perspective, 1e-5f) << size.width << "x" << size.height;

    // Leaving shows the origin's plane at the width the orthographic view had.
    s.origin = pivot;
    const float orthographic = clip_x(s, pivot, 0.5f);
    s.camera().leave_temporary_orthographic(aspect);
    EXPECT_FALSE(s.camera().has_temporary_orthographic());
    ASSERT_TRUE(std::holds_alternative<Perspective>(s.cam.projection));
    EXPECT_NEAR(clip_x(s, pivot, 0.5f), orthographic, 1e-5f) << size.width << "x" << size.height;
    // The orthographic width was not changed in between, so the distance that reproduces it is
    // again 6 and the camera returns to z = -1 + 6 = 5.
    expect_near(s.cam.position, {0, 0, 5}, 1e-5f, "back where it stood");
  }
}

TEST(TemporaryOrthographic, EntersOnceAndOnlyFromAPerspectiveInFrontOfThePivot) {
  FakeScene s;
  s.camera().enter_temporary_orthographic({0, 0, 0}, 1.0f);
  const ProjectionType first = s.cam.projection;
  // This pivot is 25 units deep against 5 for the first, so accepting it would give a width five
  // times larger and the comparison would fail.
  s.camera().enter_temporary_orthographic({0, 0, -20}, 1.0f);
  EXPECT_EQ(s.cam.projection, first) << "a second enter changes nothing";
  // The saved projection must still be the original perspective; saving again would have stored
  // the orthographic one.
  EXPECT_EQ(s.saved, (ProjectionType{Perspective{0.5585053f}}));

  FakeScene ortho;
  ortho.cam.projection = Orthographic{3.0f};
  ortho.camera().enter_temporary_orthographic({0, 0, 0}, 1.0f);
  EXPECT_FALSE(ortho.camera().has_temporary_orthographic());

  // A pivot at or behind the camera would give no width: nothing happens.
  for (Vec3 pivot : {Vec3{0, 0, 5}, Vec3{0, 0, 9}}) {
    // The camera is at z = 5 looking down -Z, so the two pivots have depths 0 and -4.
    FakeScene behind;
    behind.camera().enter_temporary_orthographic(pivot, 1.0f);
    EXPECT_FALSE(behind.camera().has_temporary_orthographic());
    EXPECT_TRUE(std::holds_alternative<Perspective>(behind.cam.projection));
  }

  FakeScene none;
  none.camera().leave_temporary_orthographic(1.0f);
  // The scene's camera starts as a default `Camera`, so equality with one means that nothing
  // moved.
  EXPECT_EQ(none.cam, mathlib::camera::Camera{});
}

TEST(ReversedDepthProjection, NearPlaneAtOneFarPlaneAtZero) {
  struct Row {
    const char* name;
    ProjectionType projection;
  };
  const Row rows[] = {{"perspective", Perspective{1.0f}}, {"orthographic", Orthographic{4.0f}}};
  for (const Row& r : rows) {
    const Mat4 p = reversed_depth_projection(r.projection, 0.5f, 50.0f, 2.0f);
    // View space looks down -Z, so points in front have negative z. The division by w matters for
    // the perspective row, where w is the distance.
    auto depth = [&p](float z) {
      const mathlib::Vec4 c = p * mathlib::Vec4{0, 0, z, 1};
      return c.z / c.w;
    };
    EXPECT_NEAR(depth(-0.5f), 1.0f, 1e-6f) << r.name;
    EXPECT_NEAR(depth(-50.0f), 0.0f, 1e-6f) << r.name;
  }
  // An orthographic view 4 wide on a 2:1 viewport is 2 high.
  const Mat4 p = reversed_depth_projection(Orthographic{4.0f}, 0.5f, 50.0f, 2.0f);
  // Half of 4 and half of 2 put the point (2, 1) on the corner of the view, at clip (1, 1).
  const mathlib::Vec4 corner = p * mathlib::Vec4{2, 1, -1, 1};
  EXPECT_NEAR(corner.x, 1.0f, 1e-6f);
  EXPECT_NEAR(corner.y, 1.0f, 1e-6f);
  EXPECT_EQ(viewport_aspect(300, 0), 1.0f);
}

TEST(Camera2d, FrameRaysAndTurns) {
  FakeScene s(false);
  // Position (2, 3), size 10 and an up vector of length 2, which the frame must report normalised.
  s.cam2d = {{2, 3}, 10.0f, {0, 2}};
  NavigableCamera& c = s.camera();
  EXPECT_FALSE(c.is_3d());
  const Mat4 m = c.world_transform();
  expect_near(column(m, 0), {1, 0, 0}, 0, "right");
  expect_near(column(m, 1), {0, 1, 0}, 0, "up");
  expect_near(column(m, 3), {2, 3, 0}, 0, "position");
  // The centre pixel of an odd-sized viewport looks from the camera position.
  const Ray centre = c.pick_ray(100, 50, 201, 101);
  expect_near(centre.origin, {2, 3, 0}, 1e-6f, "centre ray");
  expect_near(centre.direction, {0, 0, -1}, 0, "direction");
  // The right edge lies half the size to the right.
  expect_near(c.pick_ray(200, 50, 201, 101).origin, {7, 3, 0}, 1e-5f, "edge ray");

  // Turning (0, 2) a quarter about z gives (-2, 0), so a rotation keeps the length of the stored
  // up vector.
  c.rotate_about_origin({0, 0, 1}, std::acos(0.0f));
  expect_near({s.cam2d.up.x, s.cam2d.up.y, 0}, {-2, 0, 0}, 1e-6f, "turned a quarter");
  c.rotate_about_origin({1, 0, 0}, 1.0f);
  expect_near({s.cam2d.up.x, s.cam2d.up.y, 0}, {-2, 0, 0}, 1e-6f, "other axes do nothing");

  // Setting a transform does normalise: the y axis (-3, 0, 0) is stored as (-1, 0). The
  // translation's z of 9 has no place in a 2D position and is dropped.
  c.set_world_transform(transform_from({0, 1, 0}, {-3, 0, 0}, {0, 0, 1}, {7, 8, 9}));
  EXPECT_EQ(s.cam2d.position, (Vec2{7, 8}));
  EXPECT_EQ(s.cam2d.up, (Vec2{-1, 0}));
  c.set_world_transform(transform_from({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {kNaN, 0, 0}));
  EXPECT_EQ(s.cam2d.position, (Vec2{7, 8})) << "a non-finite position is refused";
}

}  // namespace
}  // namespace camera
