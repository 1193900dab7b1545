// The colour channel slider: what a tap and a drag set per channel and build,
// when it reports, and its marker.

#include "ui/panels/color/channel_slider.hpp"

#include <gtest/gtest.h>

#include "color_test_support.hpp"
#include "toolkit/draw/renderer/shape.hpp"

namespace ui::panels::color {
namespace {

using namespace testing;
using toolkit::testing::Harness;

// A 200 × 20 slider of `channel` at (10, 10) over `colour`, standard callbacks.
template <class C>
struct SliderFixture {
  Harness h;
  SliderFixture(ColorChannel channel, C colour) {
    h.push_layer(control_layer(
        [channel, colour] {
          ColorChannelSlider<C> s;
          s.channel = channel;
          s.edit = edit_of(colour);
          s.callbacks = standard_color_callbacks<C>();
          return tk::Node::of<ColorChannelSlider<C>>(std::move(s)).with_id("slider");
        },
        200, 20));
    h.settle();
  }
  void tap(float x) {
    h.now += 1s;
    h.tap(10 + x, 20);
  }
  std::vector<Change<C>> changes() { return changes_of<C>(h.take_queued()); }
};

TEST(ColorChannelSlider, ATapSetsItsChannelOfAPaintColour) {
  struct Row {
    const char* name;
    ColorChannel channel;
    float x;
    PickedColor expected;
  };
  const PickedColor start = PickedColor::from_hsv(0.5f, 0.5f, 0.8f, 1.0f);  // straight (0.4, 0.8, 0.8)
  const Row rows[] = {
      {"hue", ColorChannel::Hue, 50, PickedColor::from_hsv(0.25f, 0.5f, 0.8f, 1.0f)},
      {"saturation", ColorChannel::Saturation, 200, PickedColor::from_hsv(0.5f, 1.0f, 0.8f, 1.0f)},
      {"value at the left end", ColorChannel::Value, 0, PickedColor::from_hsv(0.5f, 0.5f, 0.0f, 1.0f)},
      {"alpha", ColorChannel::Alpha, 100, PickedColor::from_hsv(0.5f, 0.5f, 0.8f, 0.5f)},
      {"red", ColorChannel::Red, 160, PickedColor(Color{0.8f, 0.8f, 0.8f, 1.0f})},
      {"blue", ColorChannel::Blue, 20, PickedColor(Color{0.4f, 0.8f, 0.1f, 1.0f})},
  };
  for (const Row& r : rows) {
    SliderFixture<PickedColor> f(r.channel, start);
    f.tap(r.x);
    const auto c = f.changes();
    ASSERT_EQ(phases(c), (std::vector<int>{0, 2})) << r.name;
    const PickedColor& got = *c[1].colour;
    EXPECT_NEAR(got.rgba.r, r.expected.rgba.r, 1e-5f) << r.name;
    EXPECT_NEAR(got.rgba.g, r.expected.rgba.g, 1e-5f) << r.name;
    EXPECT_NEAR(got.rgba.b, r.expected.rgba.b, 1e-5f) << r.name;
    EXPECT_NEAR(got.rgba.a, r.expected.rgba.a, 1e-5f) << r.name;
    EXPECT_NEAR(got.hsv.x, r.expected.hsv.x, 1e-5f) << r.name;
    EXPECT_NEAR(got.hsv.y, r.expected.hsv.y, 1e-5f) << r.name;
  }
  // Red up to the other two makes a grey: its hue is forgotten.
  SliderFixture<PickedColor> grey(ColorChannel::Red, PickedColor(Color{0.2f, 0.6f, 0.6f, 1.0f}));
  grey.tap(120);
  const auto c = grey.changes();
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[1].colour->hsv.x, 0.0f);
  EXPECT_EQ(c[1].colour->hsv.y, 0.0f);
}

TEST(ColorChannelSlider, AlphaToZeroAndBackRestoresAPaintColourButNotAPlainOne) {
  // Dragging alpha to 0 and back up, in one gesture.
  auto drag = [](auto& f) {
    f.h.press(10 + 150, 20);
    f.h.move(10 + 100, 20);
    f.h.move(10 - 20, 20);
    f.h.move(10 + 200, 20);
    f.h.release(10 + 200, 20);
  };
  SliderFixture<PickedColor> paint(ColorChannel::Alpha, PickedColor::from_hsv(0.3f, 0.6f, 0.7f, 0.75f));
  drag(paint);
  auto pc = paint.changes();
  ASSERT_EQ(phases(pc), (std::vector<int>{0, 1, 1, 2}));
  EXPECT_EQ(pc[1].colour->rgba, (Color{0, 0, 0, 0})) << "alpha 0 keeps no colour";
  EXPECT_EQ(pc[3].colour->hsv, (mathlib::Vec3{0.3f, 0.6f, 0.7f})) << "but remembers its coordinates";
  EXPECT_EQ(*pc[3].colour, PickedColor::from_hsv(0.3f, 0.6f, 0.7f, 1.0f));

  SliderFixture<Color> plain(ColorChannel::Alpha, Color{0.3f, 0.15f, 0.0f, 0.75f});
  drag(plain);
  const auto cc = plain.changes();
  ASSERT_EQ(cc.size(), 4u);
  EXPECT_EQ(*cc[3].colour, (Color{0, 0, 0, 1})) << "a plain colour that reached alpha 0 comes back black";
}

TEST(ColorChannelSlider, ItReportsOnlyNewValues) {
  // A tap at the current value (0, the track's left edge) sends nothing.
  SliderFixture<PickedColor> f(ColorChannel::Saturation, PickedColor::from_hsv(0.5f, 0.0f, 0.5f, 1.0f));
  f.tap(0);
  EXPECT_TRUE(f.changes().empty());
  // A drag past the threshold that still gives the current value waits for a
  // position that changes it; a release after an unchanged move still ends it.
  f.h.press(10 + 0, 20);
  f.h.move(10 - 10, 20);
  EXPECT_TRUE(f.changes().empty()) << "no drag yet";
  f.h.move(10 + 50, 20);
  f.h.move(10 + 50, 20);
  f.h.release(10 + 50, 20);
  const auto c = f.changes();
  ASSERT_EQ(phases(c), (std::vector<int>{0, 2}));
  EXPECT_FLOAT_EQ(c[0].colour->hsv.y, 0.25f);
}

TEST(ColorChannelSlider, TheTrackIsTheChannelsBarAndTheMarkerStandsAtTheValue) {
  SliderFixture<PickedColor> f(ColorChannel::Green, PickedColor(Color{0.0f, 0.5f, 1.0f, 1.0f}));
  const auto shapes = f.h.shapes_of("slider");
  ASSERT_EQ(shapes.size(), 2u);
  EXPECT_EQ(shapes[0].type, static_cast<std::uint8_t>(toolkit::draw::ShapeType::CustomPipeline));
  EXPECT_EQ(shapes[0].color_primary, toolkit::core::rgba(0, 127, 255, 255));
  const auto& marker = shapes[1];
  EXPECT_EQ(marker.x, 103) << "centred on the value: 10 + 100 - 7.5, rounded half away from zero";
  EXPECT_EQ(marker.w, 15);
  EXPECT_EQ(marker.y, 10 - 2);
  EXPECT_EQ(marker.h, 24);
}

}  // namespace
}  // namespace ui::panels::color
