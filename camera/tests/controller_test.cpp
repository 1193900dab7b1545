/*
 * Drives a CameraController with pointer, key, wheel and gesture events against a FakeScene. The
 * checks look at whether handle_input consumed an event, what became of the camera, and which
 * navigation notifications the scene recorded. Held keys and buttons reach the controller through
 * the platform state that the fixture installs, so they are set before the drag that depends on
 * them. A drag takes the controller from Idle to Drag; the release leads back to Idle or on to
 * Inertia, which tick runs down.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "application/tracked/camera_control_settings.hpp"
#include "controller_fixture.hpp"

namespace camera {
namespace {

using controller::CameraController;
using controller::CameraInput;
using controller::Drag;
using controller::GestureInput;
using controller::GestureKind;
using controller::Idle;
using controller::Inertia;
using controller::OneFingerSource;
using controller::TwoFingerSource;
using testing::ControllerTest;
using testing::Effect;
using testing::effect_of;
using testing::FakeScene;
using testing::name_of;
using testing::expect_near;
using toolkit::core::InputBinding;
using toolkit::core::PointerKind;
using toolkit::core::PointerPhase;

constexpr std::uint32_t kSpace = 44, kLeftCtrl = 224, kLeftShift = 225, kLeftAlt = 226;

using CameraControllerTest = ControllerTest;

// Held keys alone choose the mode: the drag is the same for each row, and the pointer events carry
// no modifiers. Shift and Ctrl together give a roll, neither a pan nor a zoom.
TEST_F(CameraControllerTest, DefaultPresetModesFromHeldKeys) {
  struct Row {
    const char* name;
    std::vector<std::uint32_t> keys;
    Effect effect;
  };
  const Row rows[] = {
      {"Space rotates", {kSpace}, Effect::Rotated},
      {"Space and Shift pan", {kSpace, kLeftShift}, Effect::Panned},
      {"Space and Ctrl zoom", {kSpace, kLeftCtrl}, Effect::Zoomed},
      {"Space, Shift and Ctrl roll", {kSpace, kLeftShift, kLeftCtrl}, Effect::Rolled},
      {"without Space nothing navigates", {kLeftShift}, Effect::None},
      {"nothing held", {}, Effect::None},
  };
  for (const Row& r : rows) {
    // The input state outlives the row, so the previous row's keys would otherwise still be held.
    input_->clear();
    for (std::uint32_t k : r.keys) key(k);
    FakeScene s;
    CameraController c;
    // Starts away from the viewport centre and goes both right and down, by (20, 25) in all, so
    // that each mode has something to act on: a roll needs a tangential part, a zoom a vertical
    // one.
    const auto [down, move] = drag(c, s, {150, 20}, {170, 45});
    EXPECT_EQ(effect_of(mathlib::camera::Camera{}, s.cam), r.effect)
        << r.name << ": " << name_of(effect_of(mathlib::camera::Camera{}, s.cam));
    EXPECT_EQ(down, r.effect != Effect::None) << r.name;
    EXPECT_EQ(move, r.effect != Effect::None) << r.name;
  }
}

// After the release a rotation passes into inertia at the pointer's speed, while a pan is over.
// The rotation needs a mouse track to take that speed from; the pan's scene has none.
TEST_F(CameraControllerTest, ReleaseEndsAPanAtOnceAndARotationInInertia) {
  key(kSpace);
  FakeScene s;
  // The mouse track moved right at 400 pixels per second in its last samples.
  trackparser::PointerTrack& t = s.add_track(0, {100, 50}, true, trackparser::PointerKind::Mouse);
  // Samples at x = 104, 108, 112 and 116, taken 30, 20, 10 and 0 ms before now: 4 pixels in 10 ms
  // is 400 pixels per second.
  for (int i = 1; i <= 4; ++i) t.move({100.0f + 4.0f * static_cast<float>(i), 50}, s.now - std::chrono::milliseconds(40 - 10 * i));
  t.release({116, 50}, s.now);
  CameraController c;
  drag(c, s, {100, 50}, {116, 50});
  ASSERT_TRUE(std::holds_alternative<Drag>(c.state));
  EXPECT_TRUE(release(c, s, {116, 50}));
  ASSERT_TRUE(std::holds_alternative<Inertia>(c.state));
  // The speed comes from the track, in pixels per second; the drag's own events are given no
  // times.
  EXPECT_NEAR(std::get<Inertia>(c.state).velocity.x, 400.0f, 1.0f);
  // Every consumed event tells the renderer the camera changed; inertia goes
  // on navigating, so nothing ends.
  using K = NavigationKind;
  // One CameraChanged each for the down, the two moves and the release, with Started ahead of the
  // first.
  EXPECT_EQ(s.navigation, (std::vector<K>{K::Started, K::CameraChanged, K::CameraChanged, K::CameraChanged,
                                          K::CameraChanged}));

  // Space is still held from above, so adding Shift turns the same drag into a pan.
  key(kLeftShift);
  FakeScene p;
  CameraController pan;
  drag(pan, p, {100, 50}, {116, 50});
  EXPECT_TRUE(release(pan, p, {116, 50}));
  EXPECT_TRUE(pan.is_idle());
  // Ended comes before the CameraChanged of the release that caused it.
  EXPECT_EQ(p.navigation, (std::vector<K>{K::Started, K::CameraChanged, K::CameraChanged, K::CameraChanged,
                                          K::Ended, K::CameraChanged}));
  // A release without a drag is not consumed.
  EXPECT_FALSE(release(pan, p, {116, 50}));
}

// apply_settings has to replace the bindings already there, not add to them. Each controller
// therefore starts with a zoom-in and a roll binding that no preset here uses, and both must be
// gone afterwards.
TEST_F(CameraControllerTest, PresetsFromTheSettings) {
  using application::tracked::CameraControlSettings;
  using application::tracked::CameraMovement;
  using application::tracked::KeymapPreset;
  struct Row {
    const char* name;
    KeymapPreset preset;
    std::optional<std::uint8_t> only;
    InputBinding activation, rotate, pan, zoom;
  };
  // Button 0 is left, 1 right and 2 middle, so Maya pans with the middle button and zooms with the
  // right. In Default and Blender the binding that activates navigation also rotates, and Shift or
  // Ctrl held with it changes the mode.
  const Row rows[] = {
      {"Default", KeymapPreset::Default, std::nullopt, InputBinding::key(kSpace), InputBinding::key(kSpace),
       InputBinding::key(kLeftShift), InputBinding::key(kLeftCtrl)},
      {"Maya", KeymapPreset::Maya, std::nullopt, InputBinding::key(kLeftAlt), InputBinding::button(0),
       InputBinding::button(2), InputBinding::button(1)},
      {"Blender", KeymapPreset::Blender, 2, InputBinding::button(2), InputBinding::button(2),
       InputBinding::key(kLeftShift), InputBinding::key(kLeftCtrl)},
  };
  for (const Row& r : rows) {
    CameraControlSettings settings = CameraControlSettings::make_default();
    settings.keymap_preset.set(r.preset);
    settings.movement.set(CameraMovement::Turntable);
    settings.rotation_speed.set(0.75f);
    settings.pointer_inertia.set(false);
    settings.touch_inertia.set(true);
    CameraController c;
    c.zoom_in = InputBinding::key(46);
    c.roll = InputBinding::key(47);
    c.apply_settings(settings);
    EXPECT_EQ(c.button_filter.only, r.only) << r.name;
    EXPECT_EQ(c.activation, r.activation) << r.name;
    EXPECT_EQ(c.rotate, r.rotate) << r.name;
    EXPECT_EQ(c.pan, r.pan) << r.name;
    EXPECT_EQ(c.zoom, r.zoom) << r.name;
    EXPECT_FALSE(c.zoom_in || c.zoom_out || c.roll) << r.name;
    EXPECT_FALSE(c.gestures_enabled) << r.name;
    EXPECT_TRUE(c.turntable) << r.name;
    EXPECT_EQ(c.rotation_speed, 0.75f) << r.name;
    // The on/off setting becomes a factor of 1 or 0. Pointer and touch get opposite values, so
    // swapping them would show.
    EXPECT_EQ(c.pointer_inertia, 0.0f) << r.name;
    EXPECT_EQ(c.touch_inertia, 1.0f) << r.name;
    EXPECT_EQ(c.step_zoom, 0.1f) << r.name;
  }
}

TEST_F(CameraControllerTest, MayaAndBlenderDragsByButton) {
  using application::tracked::CameraControlSettings;
  using application::tracked::KeymapPreset;
  struct Row {
    const char* name;
    KeymapPreset preset;
    std::vector<std::uint32_t> keys;
    std::uint8_t button;
    Effect effect;
  };
  const Row rows[] = {
      {"Maya: Alt and left button rotate", KeymapPreset::Maya, {kLeftAlt}, 0, Effect::Rotated},
      {"Maya: Alt and middle button pan", KeymapPreset::Maya, {kLeftAlt}, 2, Effect::Panned},
      {"Maya: Alt and right button zoom", KeymapPreset::Maya, {kLeftAlt}, 1, Effect::Zoomed},
      {"Maya: without Alt nothing", KeymapPreset::Maya, {}, 0, Effect::None},
      {"Blender: middle button rotates", KeymapPreset::Blender, {}, 2, Effect::Rotated},
      {"Blender: Shift and middle button pan", KeymapPreset::Blender, {kLeftShift}, 2, Effect::Panned},
      {"Blender: the right button is filtered out", KeymapPreset::Blender, {}, 1, Effect::None},
  };
  for (const Row& r : rows) {
    input_->clear();
    for (std::uint32_t k : r.keys) key(k);
    CameraControlSettings settings = CameraControlSettings::make_default();
    settings.keymap_preset.set(r.preset);
    CameraController c;
    c.apply_settings(settings);
    FakeScene s;
    // The button is held as its events arrive; in Blender's case the middle
    // button is held throughout, also while the right one is pressed.
    if (r.preset == KeymapPreset::Blender) button(2);
    // In the filtered row buttons 1 and 2 are both down: the activation binding is met, and it is
    // the filter that must stop the drag.
    button(r.button);
    drag(c, s, {150, 20}, {170, 45}, r.button);
    EXPECT_EQ(effect_of(mathlib::camera::Camera{}, s.cam), r.effect)
        << r.name << ": " << name_of(effect_of(mathlib::camera::Camera{}, s.cam));
    button(r.button, false);
    button(2, false);
  }
}

// Touch needs no activation key: nothing is held here, yet one finger rotates. One finger, two
// fingers and then the other finger alone are a Drag whose source changes; lifting the last finger
// turns it into Inertia.
TEST_F(CameraControllerTest, TouchDragsSwitchBetweenOneAndTwoFingers) {
  FakeScene s;
  CameraController c;
  auto touch = [&](PointerPhase phase, std::uint8_t finger, Vec2 at) {
    return c.handle_input(CameraInput{pointer(phase, at, finger, PointerKind::Touch)}, s);
  };
  // The scene knows this finger as track 5; the events call it finger 0, carried in their button
  // field.
  s.add_track(5, {100, 50});
  EXPECT_TRUE(touch(PointerPhase::Down, 0, {100, 50}));
  ASSERT_TRUE(std::holds_alternative<OneFingerSource>(std::get<Drag>(c.state).source));
  EXPECT_TRUE(touch(PointerPhase::Move, 0, {120, 50}));
  EXPECT_EQ(effect_of({}, s.cam), Effect::Rotated);

  // A second finger: the two-finger gesture, the camera untouched.
  const mathlib::camera::Camera before = s.cam;
  s.add_track(6, {40, 60});
  EXPECT_TRUE(touch(PointerPhase::Down, 1, {40, 60}));
  ASSERT_TRUE(std::holds_alternative<TwoFingerSource>(std::get<Drag>(c.state).source));
  EXPECT_EQ(s.cam, before);

  // Lifting the first finger resumes the rotation from the second one.
  s.tracks[5]->release({120, 50}, s.now);
  EXPECT_TRUE(touch(PointerPhase::Up, 0, {120, 50}));
  // A reference into c.state, good only until an event replaces the source, so it is used before
  // the next touch.
  const auto& one = std::get<OneFingerSource>(std::get<Drag>(c.state).source);
  EXPECT_EQ(one.track, 6);
  // The remaining finger's own position is the new start. Measured from (120, 50) instead, its
  // next move would include the 80 pixels across between the fingers.
  EXPECT_EQ(one.last_position, (Vec2{40, 60}));
  EXPECT_EQ(s.cam, before) << "no jump";

  // Lifting the last finger without speed: an inertia that ends on the next
  // tick.
  s.tracks[6]->release({40, 60}, s.now);
  EXPECT_TRUE(touch(PointerPhase::Up, 1, {40, 60}));
  ASSERT_TRUE(std::holds_alternative<Inertia>(c.state));
  // The tick that finds no speed left still returns true; it also sends Ended and makes the
  // controller idle.
  EXPECT_TRUE(c.tick(s, std::chrono::milliseconds(16)));
  EXPECT_TRUE(c.is_idle());
  EXPECT_EQ(s.navigation.front(), NavigationKind::Started);
  EXPECT_EQ(s.navigation.back(), NavigationKind::Ended);
  EXPECT_EQ(s.cam, before);
}

// A small slip of the finger must not throw the orthographic view away, so moves are not consumed
// until the finger is far enough from where it went down.
TEST_F(CameraControllerTest, OneFingerInATemporaryOrthographicViewWaitsForTwelvePixels) {
  FakeScene s;
  s.camera().enter_temporary_orthographic({0, 0, 0}, 2.0f);
  const mathlib::camera::Camera entered = s.cam;
  CameraController c;
  s.add_track(5, {100, 50});
  c.handle_input(CameraInput{pointer(PointerPhase::Down, {100, 50}, 0, PointerKind::Touch)}, s);
  for (float x : {104.0f, 108.0f, 111.0f}) {
    s.tracks[5]->move({x, 50}, s.now);
    EXPECT_FALSE(c.handle_input(CameraInput{pointer(PointerPhase::Move, {x, 50}, 0, PointerKind::Touch)}, s));
  }
  EXPECT_EQ(s.cam, entered);
  // 13 pixels from the start but only 2 from the last move: the distance counts from the down, not
  // from event to event.
  s.tracks[5]->move({113, 50}, s.now);
  EXPECT_TRUE(c.handle_input(CameraInput{pointer(PointerPhase::Move, {113, 50}, 0, PointerKind::Touch)}, s));
  EXPECT_FALSE(s.camera().has_temporary_orthographic()) << "rotating ends the orthographic view";
}

// The steps build on each other, each a tenth of the current distance to the origin: 5 in to 4.5,
// out to 4.95, in again to 4.455. Zooming out does not exactly undo zooming in.
TEST_F(CameraControllerTest, ZoomKeysAndTheWheel) {
  FakeScene s;
  CameraController c;
  c.zoom_in = InputBinding::key(46);
  c.zoom_out = InputBinding::button(4);
  // The fields are the code, then 1 for a key or 0 for a mouse button, then 0 for down or 1 for
  // up.
  EXPECT_TRUE(c.handle_input(CameraInput{toolkit::core::KeyStateInput{46, 1, 0}}, s));
  EXPECT_FLOAT_EQ(s.cam.position.z, 4.5f);
  EXPECT_FALSE(c.handle_input(CameraInput{toolkit::core::KeyStateInput{46, 1, 1}}, s)) << "releases do nothing";
  EXPECT_FALSE(c.handle_input(CameraInput{toolkit::core::KeyStateInput{46, 0, 0}}, s)) << "a button 46 is not key 46";
  EXPECT_TRUE(c.handle_input(CameraInput{toolkit::core::KeyStateInput{4, 0, 0}}, s));
  EXPECT_FLOAT_EQ(s.cam.position.z, 4.95f);

  // The wheel steps the zoom of a 3D camera while gestures are enabled.
  EXPECT_TRUE(c.handle_input(toolkit::core::InputEvent{toolkit::core::WheelInput{0, 1, 100, 50}}, s));
  EXPECT_FLOAT_EQ(s.cam.position.z, 4.455f);
  EXPECT_FALSE(c.handle_input(toolkit::core::InputEvent{toolkit::core::WheelInput{3, 0, 100, 50}}, s));
  c.gestures_enabled = false;
  EXPECT_FALSE(c.handle_input(toolkit::core::InputEvent{toolkit::core::WheelInput{0, 1, 100, 50}}, s));
  EXPECT_FALSE(c.handle_input(toolkit::core::InputEvent{toolkit::core::TextInput{"a"}}, s));
}

TEST_F(CameraControllerTest, GesturesPanAndZoomAboutTheirGrabbedPoint) {
  // A magnify gesture and a trackpad pan of a 2D view.
  FakeScene s(false);
  CameraController c;
  s.picker = [](float, float) { return Vec3{1, 1, 0}; };
  EXPECT_TRUE(c.handle_input(CameraInput{GestureInput{GestureKind::Magnify, {50, 0}, {120, 40}}}, s));
  // 0.5 x 50 x 0.01 is 0.25, so the magnify narrows the view by a quarter, from 10 to 7.5.
  EXPECT_FLOAT_EQ(s.cam2d.size, 10.0f * (1.0f - 0.5f * 50 * 0.01f));
  EXPECT_EQ(c.gesture_anchor, (Vec3{1, 1, 0}));
  // The fingers moved 30 pixels to the right: the grabbed point follows.
  EXPECT_TRUE(c.handle_input(CameraInput{GestureInput{GestureKind::Pan, {30, 0}, {150, 40}}}, s));
  expect_near(s.pixel_of({1, 1, 0}), {150, 40}, 1e-3f, "the grabbed point lies under the fingers");
  EXPECT_FALSE(c.handle_input(CameraInput{GestureInput{GestureKind::Pan, {0, 0}, {150, 40}}}, s));
  EXPECT_FALSE(c.handle_input(CameraInput{GestureInput{GestureKind::Other, {1, 1}, {120, 40}}}, s));
}

TEST_F(CameraControllerTest, TheWheelPansATwoDimensionalViewFortyPixelsANotch) {
  // The pointer rests; the picture under it moves as a scrolled page does:
  // the wheel turned away from the user (SDL's positive y) brings what lies
  // above into view, so the picture moves down the panel; tilted right
  // (positive x) it moves left.
  struct Row {
    const char* name;
    Vec2 wheel;
    Vec2 moved;  // pixels the point under the pointer moved
  };
  const Row rows[] = {
      {"one notch away", {0, 1}, {0, 40}},
      {"two notches towards the user", {0, -2}, {0, -80}},
      {"tilted right", {1, 0}, {-40, 0}},
      {"tilted left and turned away", {-1, 1}, {40, 40}},
      {"half a notch of a smooth wheel", {0, 0.5f}, {0, 20}},
      // Farther than the panel is wide or high.
      {"ten notches away", {0, 10}, {0, 400}},
      {"six notches tilted left", {-6, 0}, {240, 0}},
  };
  for (const Row& r : rows) {
    FakeScene s(false);
    CameraController c;
    const Vec2 pointer{120, 40};
    // The view is parallel, so the ray's origin itself projects to the pointer's pixel and can be
    // followed as the point under it.
    const Vec3 under = s.camera().pick_ray(pointer.x, pointer.y, s.size.width, s.size.height).origin;
    EXPECT_TRUE(c.handle_input(toolkit::core::InputEvent{toolkit::core::WheelInput{r.wheel.x, r.wheel.y, pointer.x,
                                                                                    pointer.y}},
                               s))
        << r.name;
    expect_near(s.pixel_of(under), pointer + r.moved, 1e-2f, r.name);
    EXPECT_FLOAT_EQ(s.cam2d.size, 10.0f) << r.name << ": the wheel does not zoom a 2D view";
    // A notch is a complete step: a single CameraChanged, with no Started or Ended around it.
    EXPECT_EQ(s.navigation, std::vector<NavigationKind>{NavigationKind::CameraChanged}) << r.name;
  }
  // Notches one after another keep going: the pointer never moved.
  FakeScene s(false);
  CameraController c;
  const Vec3 under = s.camera().pick_ray(60, 50, s.size.width, s.size.height).origin;
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(c.handle_input(toolkit::core::InputEvent{toolkit::core::WheelInput{0, -1, 60, 50}}, s));
  // 50 - 3 x 40 = -70, beyond the top edge of the panel.
  expect_near(s.pixel_of(under), {60, -70}, 1e-2f, "three notches");
  // No amount, no pan; an amount that is not a number moves nothing.
  EXPECT_FALSE(c.handle_input(toolkit::core::InputEvent{toolkit::core::WheelInput{0, 0, 60, 50}}, s));
  const mathlib::camera::Camera2D before = s.cam2d;
  // The vertical amount alone would pan; the NaN beside it stops the whole step. Whether such an
  // event counts as consumed is left open.
  c.handle_input(toolkit::core::InputEvent{toolkit::core::WheelInput{std::nanf(""), 1, 60, 50}}, s);
  EXPECT_EQ(s.cam2d, before);
}

// Does without the fixture, whose SetUp would install an input state. install(nullptr) stands
// inside the death statement, so it runs in the child process and leaves the parent's state alone.
TEST(CameraControllerDeathTest, NavigatingWithoutAPlatformInputStateEndsTheProgram) {
  // The threadsafe style runs the test binary afresh for the child instead of merely forking,
  // which is unreliable once other threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        toolkit::core::PlatformInputState::install(nullptr);
        FakeScene s;
        CameraController c;
        c.handle_input(CameraInput{ControllerTest::pointer(PointerPhase::Down, {1, 1})}, s);
      },
      "Platform input state not initialized");
}

}  // namespace
}  // namespace camera
