/*
 * Checks what the camera controller does as time passes: how a pointer's speed becomes inertia,
 * how inertia and travels run out, how drags end with their tracks, and how the depth planes are
 * fitted to the scene's bounds. Several tests place a state in c.state themselves, call tick with
 * a chosen time step and then look at the FakeScene: its camera, its origin and its log of
 * navigation kinds. start_inertia writes its progress to standard output, so the tests that call
 * it capture that stream.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>

#include "camera/depth_range.hpp"
#include "camera/rotation.hpp"
#include "controller_fixture.hpp"

namespace camera {
namespace {

using controller::CameraController;
using controller::Inertia;
using controller::start_inertia;
using controller::Travel;
using controller::WidgetDrag;
using mathlib::camera::Orthographic;
using mathlib::camera::Perspective;
using testing::ControllerTest;
using testing::expect_near;
using testing::FakeScene;
using namespace std::chrono_literals;

using CameraTickTest = ControllerTest;

// A track whose last samples moved by `step` pixels every 10 ms.
void moving_track(FakeScene& s, std::uint8_t id, Vec2 step) {
  // The track is pressed at (0, 0); the loop then adds four samples, the last at 4 x step and
  // exactly s.now. A step of (1, 0) thus stands for 100 pixels per second.
  trackparser::PointerTrack& t = s.add_track(id, {0, 0}, true, trackparser::PointerKind::Mouse);
  for (int i = 1; i <= 4; ++i) {
    const float k = static_cast<float>(i);
    t.move({step.x * k, step.y * k}, s.now - std::chrono::milliseconds(40 - 10 * i));
  }
}

TEST_F(CameraTickTest, InertiaVelocityIsHeldWithinAThousandPixelsBothWays) {
  struct Row {
    const char* name;
    Vec2 step;  // pixels per 10 ms
    Vec2 held;
  };
  // A step of -50 pixels in 10 ms is -5000 per second and is held at -1000, while 2 in 10 ms is
  // 200 and passes unchanged. The axes are limited separately, so (-50, 20) also changes
  // direction.
  const Row rows[] = {
      {"fast left, slow down", {-50, 20}, {-1000, 1000}},
      {"fast up", {1, -30}, {100, -1000}},
      {"slow", {2, 3}, {200, 300}},
  };
  for (const Row& r : rows) {
    FakeScene s;
    moving_track(s, 1, r.step);
    ::testing::internal::CaptureStdout();
    const std::optional<Inertia> inertia = start_inertia(s, 1, 1.0f);
    ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(inertia) << r.name;
    expect_near(inertia->velocity, r.held, 0.5f, r.name);
    EXPECT_EQ(inertia->decay_rate, 1.0f);
  }
}

TEST_F(CameraTickTest, StartInertiaReportsItsStepsAndNeedsATrack) {
  FakeScene s;
  moving_track(s, 2, {1, 0});
  ::testing::internal::CaptureStdout();
  // One pixel per 10 ms is 100 pixels per second, and the 0.5 passed here halves it to the 50 in
  // the last log line.
  ASSERT_TRUE(start_inertia(s, 2, 0.5f));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Trying to start inertia for track_id: 2\n"
            "Got track parser\n"
            "Got track state for track_id: 2\n"
            "Got last active pointer track for track_id: 2, position: (4, 0)\n"
            " Creating inertia with velocity: (50, 0)\n");

  struct Row {
    const char* name;
    bool table;
    std::uint8_t id;
    std::string out;
  };
  FakeScene idle;
  // Slots 0 to 3 exist, so id 9 is out of range, slot 1 is vacant and slot 3 holds a track without
  // a gesture. The log shows how far each lookup got.
  idle.tracks.resize(4);
  idle.tracks[3].emplace();  // a track that never had a gesture
  const Row rows[] = {
      {"no table", false, 0, "Trying to start inertia for track_id: 0\n"},
      {"outside the table", true, 9, "Trying to start inertia for track_id: 9\nGot track parser\n"},
      {"vacant slot", true, 1, "Trying to start inertia for track_id: 1\nGot track parser\n"},
      {"no gesture", true, 3,
       "Trying to start inertia for track_id: 3\nGot track parser\nGot track state for track_id: 3\n"},
  };
  for (const Row& r : rows) {
    idle.has_tracks = r.table;
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(start_inertia(idle, r.id, 1.0f)) << r.name;
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), r.out) << r.name;
  }
}

TEST_F(CameraTickTest, InertiaDecaysAndStops) {
  FakeScene s;
  CameraController c;
  c.state = Inertia{0ns, {1000, 0}, 1.0f, 0.0f};
  s.navigation.clear();
  int frames = 0;
  // The bound of 1000 frames turns inertia that never stops into a failed expectation instead of
  // an endless loop.
  while (!c.is_idle() && frames < 1000) {
    c.tick(s, 10ms);
    ++frames;
  }
  // From 1000 pixels per second the speed falls under 5 after about 0.49 s.
  EXPECT_GE(frames, 48);
  EXPECT_LE(frames, 51);
  EXPECT_EQ(s.navigation.back(), NavigationKind::Ended);
  EXPECT_NE(s.cam, mathlib::camera::Camera{}) << "it rotated";

  // A zero velocity (inertia switched off) ends on the first tick.
  FakeScene z;
  CameraController off;
  off.state = Inertia{0ns, {0, 0}, 1.0f, 0.0f};
  EXPECT_TRUE(off.tick(z, 16ms));
  EXPECT_TRUE(off.is_idle());
  EXPECT_EQ(z.cam, mathlib::camera::Camera{});
  // A zero time step changes nothing.
  off.state = Inertia{0ns, {500, 0}, 1.0f, 0.0f};
  EXPECT_FALSE(off.tick(z, 0ns));
  // A frame without elapsed time is no sign that the motion is over, so the state has to survive
  // it.
  EXPECT_TRUE(std::holds_alternative<Inertia>(off.state));
}

TEST_F(CameraTickTest, InertiaInATemporaryOrthographicViewWaitsForTwelvePixels) {
  FakeScene s;
  s.camera().enter_temporary_orthographic({0, 0, 0}, 2.0f);
  const mathlib::camera::Camera entered = s.cam;
  CameraController c;
  c.state = Inertia{0ns, {400, 0}, 1.0f, 0.0f};
  c.tick(s, 10ms);  // about 3.6 pixels
  c.tick(s, 10ms);  // about 7
  c.tick(s, 10ms);  // about 9.8
  // 9.8 pixels in all is still short of twelve, so the camera must not have turned nor the
  // temporary projection been given up.
  EXPECT_EQ(s.cam, entered);
  EXPECT_TRUE(s.camera().has_temporary_orthographic());
  c.tick(s, 10ms);  // about 12.3: not yet counted when this step starts
  c.tick(s, 10ms);
  EXPECT_FALSE(s.camera().has_temporary_orthographic());
}

TEST_F(CameraTickTest, TravelEasesToItsTargetAndEnds) {
  FakeScene s;
  CameraController c;
  const Mat4 start = s.camera().world_transform();
  const Mat4 target = transform_from({0, 0, -1}, {0, 1, 0}, {1, 0, 0}, {5, 0, 0});
  // A quarter turn from looking along -Z to looking along -X, while the position goes from (0, 0,
  // 5) to (5, 0, 0) and the origin rises by 2.
  c.state = Travel{0ns, start, target, {0, 0, 0}, {0, 2, 0}};
  // Halfway in time is halfway in the smoothstep.
  EXPECT_TRUE(c.tick(s, 100000001ns));
  const float a = std::acos(0.0f) / 2;  // half of the quarter turn
  // The position moves in a straight line, not on an arc about the origin: the midpoint is 3.54
  // away from it rather than 5.
  expect_near(s.cam.position, {2.5f, 0, 2.5f}, 1e-4f, "translation");
  expect_near(s.cam.forward, {-std::sin(a), 0, -std::cos(a)}, 1e-5f, "rotation");
  expect_near(s.origin, {0, 1, 0}, 1e-6f, "origin");
  // The first tick at 200000003 ns lands exactly on the target.
  EXPECT_TRUE(c.tick(s, 100000002ns));
  // The steps add up to 100000001 + 100000002 = 200000003 ns. The comparisons below are exact
  // because the end pose has to be the target itself, not an interpolated value near it.
  EXPECT_TRUE(c.is_idle());
  EXPECT_EQ(s.cam.position, (Vec3{5, 0, 0}));
  EXPECT_EQ(s.cam.forward, (Vec3{-1, 0, 0}));
  EXPECT_EQ(s.origin, (Vec3{0, 2, 0}));
  EXPECT_EQ(s.navigation.back(), NavigationKind::Ended);
}

TEST_F(CameraTickTest, HoldingTheActivationKeyCancelsATravel) {
  FakeScene s;
  CameraController c;
  // Framing with this projection only records a travel and leaves the camera where it is, so a key
  // held before the first tick keeps the default pose.
  c.frame_bounds(s, {9, 9, 9}, {11, 11, 11});
  ASSERT_TRUE(std::holds_alternative<Travel>(c.state));
  EXPECT_EQ(s.navigation, (std::vector<NavigationKind>{NavigationKind::Started}));
  key(44);
  EXPECT_TRUE(c.tick(s, 16ms));
  EXPECT_TRUE(c.is_idle());
  EXPECT_EQ(s.cam, mathlib::camera::Camera{}) << "left where it was";
  EXPECT_EQ(s.navigation.back(), NavigationKind::Ended);
}

TEST_F(CameraTickTest, FramingMovesBackByTheFieldOfViewOrWidensTheOrthographicView) {
  FakeScene s;
  CameraController c;
  c.frame_bounds(s, {-1, -2, -2}, {3, 2, 2});  // centre (1, 0, 0), radius 2 sqrt(3)
  // One second is longer than a whole travel, so a single tick lands on the target.
  c.tick(s, 1s);
  const float fov = 0.5585053f;
  const float radius = 2 * std::sqrt(3.0f);
  // The distance is 1.2 x 3.464 / tan(0.279), about 14.5, measured from the box centre, whose z is
  // 0.
  expect_near(s.cam.position, {1, 0, 1.2f * radius / std::tan(fov / 2)}, 1e-4f, "perspective");
  EXPECT_EQ(s.origin, (Vec3{1, 0, 0}));

  FakeScene o;
  o.cam.projection = Orthographic{1.0f};
  o.size = {200, 100};
  CameraController oc;
  oc.frame_bounds(o, {-1, -2, -2}, {3, 2, 2});
  // The width is set at once: 1.2 x max(4 across, aspect 2 x 4 high).
  EXPECT_FLOAT_EQ(std::get<Orthographic>(o.cam.projection).width, 1.2f * 2.0f * 4.0f);
  EXPECT_EQ(o.cam.position, (Vec3{0, 0, 5})) << "the camera moves only over the travel";
  oc.tick(o, 1s);
  // Distance does not change the size of things in an orthographic view, so the camera goes back
  // by the plain radius, 3.46, without the factor 1.2.
  expect_near(o.cam.position, {1, 0, radius}, 1e-5f, "a radius back");

  // A box without extent still gives a width that projects.
  FakeScene p;
  p.cam.projection = Orthographic{1.0f};
  CameraController pc;
  pc.frame_bounds(p, {1, 1, 1}, {1, 1, 1});
  // 1.2 x 0 would be a width of zero, which a projection cannot divide by; 0.001 is the floor.
  EXPECT_FLOAT_EQ(std::get<Orthographic>(p.cam.projection).width, 0.001f);
}

TEST_F(CameraTickTest, WidgetDragsAndTouchesEndWithTheirTracks) {
  FakeScene s;
  CameraController c;
  c.state = WidgetDrag{3};
  s.add_track(3, {1, 1});
  EXPECT_FALSE(c.tick(s, 16ms));
  EXPECT_TRUE(std::holds_alternative<WidgetDrag>(c.state));
  s.tracks[3]->release({1, 1}, s.now);
  EXPECT_TRUE(c.tick(s, 16ms));
  EXPECT_TRUE(c.is_idle());
  EXPECT_EQ(s.navigation.back(), NavigationKind::Ended);

  // A touch whose track ended is forgotten, and its drag re-evaluated.
  c.touches = {{5, {10, 10}}};
  c.state = controller::Drag{controller::TwoFingerSource{}, make_navigation_style(false)};
  // Pressed and released at once, so the entry in c.touches refers to a track that is over; with
  // no finger left, the two-finger drag ends too.
  s.add_track(5, {10, 10}, false);
  EXPECT_TRUE(c.tick(s, 16ms));
  EXPECT_TRUE(c.touches.empty());
  EXPECT_TRUE(c.is_idle());
}

TEST(CameraTickDeathTest, ElapsedTimeOverflowEndsTheProgram) {
  // The threadsafe style runs the statement in a freshly started copy of the test program instead
  // of a bare fork, which matters when other threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(controller::add_durations(controller::Duration::max(), 1ns), "overflow when adding durations");
}

TEST(DepthRange, FitsThePlanesAroundTheBounds) {
  struct Row {
    const char* name;
    ProjectionType projection;
    Bounds bounds;
    float near, far;
    Vec3 position;  // afterwards
  };
  // Distances count from the camera at z = 5 looking along -Z: z from -3 to 1 gives 5 - 1 = 4 and
  // 5 + 3 = 8. A box around the camera holds near at 0.001, and a depth under 1 is widened to 1.
  // The orthographic box reaching z = 7 moves the camera back to 8, so near is 1 and far is 8 + 2
  // = 10.
  const Row rows[] = {
      {"box ahead", Perspective{1.0f}, {{-1, -1, -3}, {1, 1, 1}}, 4, 8, {0, 0, 5}},
      {"camera inside the box", Perspective{1.0f}, {{-1, -1, -5}, {1, 1, 10}}, 0.001f, 10, {0, 0, 5}},
      {"thin box", Perspective{1.0f}, {{-1, -1, 0}, {1, 1, 0.25f}}, 4.75f, 5.75f, {0, 0, 5}},
      {"orthographic box reaching behind", Orthographic{2.0f}, {{-1, -1, -2}, {1, 1, 7}}, 1, 10, {0, 0, 8}},
      {"orthographic box ahead", Orthographic{2.0f}, {{-1, -1, -2}, {1, 1, 2}}, 3, 7, {0, 0, 5}},
  };
  for (const Row& r : rows) {
    FakeScene s;
    s.cam.projection = r.projection;
    s.bounds = r.bounds;
    EXPECT_TRUE(camera_scene_depth_range(s)) << r.name;
    EXPECT_NEAR(s.cam.near, r.near, 1e-5f) << r.name;
    EXPECT_NEAR(s.cam.far, r.far, 1e-5f) << r.name;
    expect_near(s.cam.position, r.position, 1e-5f, r.name);
    EXPECT_EQ(s.navigation, (std::vector<NavigationKind>{NavigationKind::CameraChanged})) << r.name;
    // Nothing changed: no second report.
    EXPECT_FALSE(camera_scene_depth_range(s)) << r.name;
    EXPECT_EQ(s.navigation.size(), 1u) << r.name;
  }
}

TEST(DepthRange, LeavesThePlanesWithoutFiniteBounds) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (std::optional<Bounds> bounds : {std::optional<Bounds>{}, std::optional<Bounds>{Bounds{{nan, 0, 0}, {1, 1, 1}}},
                                       std::optional<Bounds>{Bounds{{0, 0, 0}, {1, INFINITY, 1}}}}) {
    FakeScene s;
    s.cam.projection = Orthographic{2.0f};
    // The infinite value lies on y, across the viewing direction, and still rules out the whole
    // box.
    s.bounds = bounds;
    EXPECT_FALSE(camera_scene_depth_range(s));
    EXPECT_EQ(s.cam, mathlib::camera::Camera{.projection = Orthographic{2.0f}});
    EXPECT_TRUE(s.navigation.empty());
  }
}

}  // namespace
}  // namespace camera
