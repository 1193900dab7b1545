// The colour chart: where a tap or a drag lands on each of the five kinds and
// the colour it makes, the phases it reports, the region a drag keeps, alpha
// left alone, the plain colour build, and drawing a damaged colour.

#include "ui/panels/color/chart.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "color_test_support.hpp"
#include "toolkit/draw/renderer/shape.hpp"

namespace ui::panels::color {
namespace {

using namespace testing;
using toolkit::testing::Harness;

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

// A 200 × 200 chart of `kind` at (10, 10) over `colour`, reporting through the
// standard callbacks under the stamp 77.
template <class C>
struct ChartFixture {
  Harness h;
  ChartFixture(std::uint8_t kind, C colour) {
    h.push_layer(control_layer(
        [kind, colour] {
          ColorChart<C> chart;
          chart.kind = kind;
          chart.edit = edit_of(colour);
          chart.callbacks = standard_color_callbacks<C>();
          return tk::Node::of<ColorChart<C>>(std::move(chart)).with_id("chart");
        },
        200, 200));
    h.settle();
  }
  // Point (x, y) of the chart, window coordinates.
  void tap(float x, float y) { h.tap(10 + x, 10 + y); }
  void press(float x, float y) { h.press(10 + x, 10 + y); }
  void move(float x, float y) { h.move(10 + x, 10 + y); }
  void release(float x, float y) { h.release(10 + x, 10 + y); }
  std::vector<Change<C>> changes() { return changes_of<C>(h.take_queued()); }
};

// Geometry of a 200-pixel chart. Ring layout: the square from 44.9 to 155.1.
// Bar layout: the area 169.53 pixels wide from y = 15.23, the bar from x = 175.78.
constexpr float kTop = 15.234375f, kSide = 169.53125f;

TEST(ColorChart, APointOnEachKindGivesItsColour) {
  // Components expected after a tap; NaN: the component keeps its value.
  struct Row {
    const char* name;
    std::uint8_t kind;
    float x, y;
    float a, b, c;  // hue, saturation, value (Okhsl hue, saturation, lightness for kind 4)
  };
  const Row rows[] = {
      {"ring square centre", 0, 100, 100, kNan, 0.5f, 0.5f},
      {"ring square top right", 0, 155, 45, kNan, 1.0f, 1.0f},
      {"ring top", 0, 100, 3, 0.25f, kNan, kNan},
      {"ring right", 0, 197, 100, 0.5f, kNan, kNan},
      {"corner outside the ring", 0, 2, 2, 0.125f, kNan, kNan},
      {"gap between ring and square", 0, 100, 42, 0.25f, kNan, kNan},
      {"sv square top right", 1, 169, 16, kNan, 1.0f, 1.0f},
      {"sv square: the gap belongs to the square", 1, 172, 100, kNan, 1.0f, 0.5f},
      {"hue bar a quarter down", 1, 188, kTop + kSide / 4, 0.25f, kNan, kNan},
      {"hs square top left", 2, 1, 16, 0.0f, 1.0f, kNan},
      {"value bar middle", 2, 188, 100, kNan, kNan, 0.5f},
      {"value disc centre", 3, kSide / 2, 100, 0.5f, 0.0f, kNan},
      {"value disc: red at the left", 3, 2, 100, 1.0f, 0.976f, kNan},
      {"outside the value disc", 3, 169, 184, 0.6248f, 1.0f, kNan},
      {"luminance disc centre", 4, kSide / 2, 100, 0.0f, 0.0f, kNan},
      {"luminance disc: hue 0 at the right", 4, 168, 100, 0.0f, 0.982f, kNan},
      {"luminance disc bottom", 4, kSide / 2, 180, 0.25f, 0.944f, kNan},
      {"lightness bar middle", 4, 188, 100, kNan, kNan, 0.5f},
  };
  const PickedColor start = PickedColor::from_hsv(0.3f, 0.4f, 0.6f, 1.0f);
  for (const Row& r : rows) {
    ChartFixture<PickedColor> f(r.kind, start);
    f.tap(r.x, r.y);
    const auto changes = f.changes();
    ASSERT_EQ(phases(changes), (std::vector<int>{0, 2})) << r.name << ": a tap sends begin then final";
    ASSERT_TRUE(changes[1].colour) << r.name;
    EXPECT_EQ(changes[1].key, 77u) << r.name;
    const PickedColor& got = *changes[1].colour;
    const mathlib::Vec3 coords = r.kind == 4 ? got.hsl : got.hsv;
    const mathlib::Vec3 before = r.kind == 4 ? start.hsl : start.hsv;
    const float expected[] = {r.a, r.b, r.c}, actual[] = {coords.x, coords.y, coords.z}, was[] = {before.x, before.y, before.z};
    for (int i = 0; i < 3; ++i) {
      if (std::isnan(expected[i])) EXPECT_EQ(actual[i], was[i]) << r.name << " component " << i << " unchanged";
      else EXPECT_NEAR(actual[i], expected[i], 0.01f) << r.name << " component " << i;
    }
    EXPECT_EQ(got.hsl.x, got.hsv.x) << r.name << ": the Okhsl and HSV hues agree";
    EXPECT_EQ(got.rgba.a, 1.0f) << r.name << ": alpha never changes";
  }
}

TEST(ColorChart, ADragReportsBeginUpdatesAndTheFinalOfItsLastMove) {
  ChartFixture<PickedColor> f(0, PickedColor::from_hsv(0.3f, 0.4f, 0.6f, 1.0f));
  f.press(100, 100);
  f.move(103, 100);
  EXPECT_TRUE(f.changes().empty()) << "3 pixels are within the mouse's threshold";
  f.move(105, 100);
  f.move(110, 100);
  f.move(110, 100);
  f.release(110, 100);
  const auto c = f.changes();
  ASSERT_EQ(phases(c), (std::vector<int>{0, 1, 1, 2}))
      << "an update for every move, changed or not; the tap the short quick drag also makes picks nothing";
  EXPECT_NEAR(c[0].colour->hsv.y, (105 - 44.895f) / 110.21f, 0.005f) << "the begin carries the first pick";
  EXPECT_NEAR(c[1].colour->hsv.y, (110 - 44.895f) / 110.21f, 0.005f);
  EXPECT_EQ(*c[3].colour, *c[2].colour) << "the release does not move the colour";
}

TEST(ColorChart, ADragKeepsTheRegionOfItsPress) {
  // From the ring into the square: only the hue moves.
  ChartFixture<PickedColor> ring(0, PickedColor::from_hsv(0.3f, 0.4f, 0.6f, 1.0f));
  ring.press(100, 3);
  ring.move(100, 8);
  ring.move(120, 120);
  ring.release(120, 120);
  auto c = ring.changes();
  ASSERT_EQ(c.size(), 3u);
  EXPECT_NEAR(c[2].colour->hsv.x, 0.625f, 0.001f) << "the hue at the angle of (20, 20) from the centre";
  EXPECT_EQ(c[2].colour->hsv.y, 0.4f);
  EXPECT_EQ(c[2].colour->hsv.z, 0.6f);
  // From the square out onto the bar: the hue never moves; beyond the edges
  // the coordinates pin at 0 and 1.
  ChartFixture<PickedColor> square(1, PickedColor::from_hsv(0.3f, 0.4f, 0.6f, 1.0f));
  square.press(100, 100);
  square.move(110, 100);
  square.move(190, -40);
  square.release(190, -40);
  c = square.changes();
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[2].colour->hsv.x, 0.3f);
  EXPECT_EQ(c[2].colour->hsv.y, 1.0f);
  EXPECT_EQ(c[2].colour->hsv.z, 1.0f);
}

TEST(ColorChart, ATransparentPaintColourRemembersWhatWasPicked) {
  ChartFixture<PickedColor> f(0, PickedColor::from_hsv(0.3f, 0.4f, 0.6f, 0.0f));
  f.tap(100, 100);
  const auto c = f.changes();
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[1].colour->rgba, (Color{0, 0, 0, 0}));
  EXPECT_EQ(c[1].colour->hsv.x, 0.3f);
  EXPECT_NEAR(c[1].colour->hsv.y, 0.5f, 0.005f);
  EXPECT_NEAR(c[1].colour->hsv.z, 0.5f, 0.005f);
}

TEST(ColorChart, APlainColourForgetsItsHueAtBlack) {
  // Value 0 at the bottom of the square, then half value: the hue comes back
  // as 0 (red), not as the green it had.
  ChartFixture<Color> f(1, Color{0.0f, 0.5f, 0.0f, 1.0f});
  f.tap(80, kTop + kSide + 5);  // below the square: value 0
  auto c = f.changes();
  ASSERT_EQ(c.size(), 2u);
  EXPECT_NEAR(c[1].colour->g, 0.0f, 0.01f);
  f.h.now += 1s;  // not a double tap
  f.tap(80, 100);
  const tk::MessageList posted = f.h.take_queued();
  c = changes_of<Color>(posted);
  ASSERT_EQ(c.size(), 2u);
  const Color& got = *c[1].colour;
  EXPECT_NEAR(got.g, got.b, 1e-6f) << "hue 0: green and blue alike";
  EXPECT_GT(got.r, got.g);
  EXPECT_EQ(got.a, 1.0f);
  // A boxed `Color` never reads as a paint colour.
  for (const auto& change : changes_of<PickedColor>(posted)) EXPECT_FALSE(change.colour.has_value());
}

TEST(ColorChart, TheMarkersFollowTheColourAndADamagedColourDrawsInBounds) {
  struct Row {
    const char* name;
    std::uint8_t kind;
  };
  for (const Row& r : {Row{"ring", 0}, Row{"bar", 1}, Row{"disc", 3}, Row{"luminance disc", 4}}) {
    PickedColor damaged;
    damaged.rgba = Color{kNan, kNan, kNan, kNan};
    damaged.hsv = {kNan, kNan, kNan};
    damaged.hsl = {kNan, kNan, kNan};
    ChartFixture<PickedColor> f(r.kind, damaged);
    const auto shapes = f.h.shapes_of("chart");
    ASSERT_EQ(shapes.size(), 4u) << r.name << ": two chart shapes and two markers";
    for (const auto& s : shapes) {
      EXPECT_GE(s.x, -40) << r.name;
      EXPECT_LE(s.x, 260) << r.name;
      EXPECT_GE(s.y, -40) << r.name;
      EXPECT_LE(s.y, 260) << r.name;
      if (s.type == static_cast<std::uint8_t>(toolkit::draw::ShapeType::CustomPipeline)) {
        EXPECT_EQ(s.color_secondary, 0u) << r.name << ": the chart parameters of NaN are 0";
      }
    }
  }
  // Saturation 1 and value 1 put the ring's square marker at its top-right
  // corner: centre (155.1, 44.9) + the element's (10, 10).
  ChartFixture<PickedColor> f(0, PickedColor::from_hsv(0.0f, 1.0f, 1.0f, 1.0f));
  const auto shapes = f.h.shapes_of("chart");
  ASSERT_EQ(shapes.size(), 4u);
  const auto& marker = shapes[2];
  EXPECT_EQ(marker.type, static_cast<std::uint8_t>(toolkit::draw::ShapeType::Circle));
  EXPECT_NEAR(marker.x + marker.w / 2.0f, 165.1f, 1.0f);
  EXPECT_NEAR(marker.y + marker.h / 2.0f, 54.9f, 1.0f);
  EXPECT_EQ(marker.w, 20);
  EXPECT_EQ(marker.color_primary, toolkit::core::rgba(255, 0, 0, 255)) << "filled with the opaque colour";
}

}  // namespace
}  // namespace ui::panels::color
