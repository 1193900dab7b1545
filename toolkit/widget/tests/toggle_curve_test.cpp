// The ON/OFF toggle button and the curve editor.

#include <gtest/gtest.h>

#include <cmath>

#include "toolkit/core/resources/database.hpp"
#include "toolkit/core/resources/font.hpp"
#include "toolkit/draw/painter.hpp"
#include "toolkit/widget/element/curve_editor.hpp"
#include "toolkit/widget/element/toggle_button.hpp"
#include "toolkit/widget/property/property_change.hpp"
#include "widget_test_support.hpp"

namespace toolkit::widget {
namespace {

using namespace test;
using core::kLuPixel;

// A toggle button "toggle" of 80 x 30 at (10, 10) in state `on`, reporting
// changes as `PropertyChange`s of a bool.
core::Layer toggle_layer(bool on) {
  return single([on] {
    auto t = std::make_unique<ToggleButton>();
    t->record.value = on;
    t->record.key = 42;
    // This callback is what queues the `PropertyChange` that `reported_states` unpacks.
    t->callbacks.on_commit = value_callback<PropertyBinding<bool>>(toggle_change_message);
    return sized(core::Node(std::move(t)).with_id("toggle"), 80, 30);
  });
}

// Keeps the order of the reports and skips every message that is not a `PropertyChange` holding a
// bool, so an empty result means that no state was reported, not that the queue was empty.
std::vector<bool> reported_states(core::MessageList list) {
  std::vector<bool> out;
  for (const auto& m : list)
    if (const auto* c = core::message_cast<PropertyChange>(*m))
      if (const bool* v = core::message_value<bool>(*c->value)) out.push_back(*v);
  return out;
}

TEST(ToggleButton, ShowsOffOnItsOffStyleAndOnOverItsOnStyle) {
  struct Row {
    bool on;
    std::size_t boxes;
    std::size_t glyphs;  // "ON" or "OFF"
  };
  // The on state keeps the off box and draws a second one over it, hence two boxes; the glyph
  // counts are the letters of "OFF" and "ON".
  for (const Row& r : {Row{false, 1, 3}, Row{true, 2, 2}}) {
    SCOPED_TRACE(r.on);
    Harness h;
    h.push_layer(toggle_layer(r.on));
    h.settle();
    const auto shapes = h.shapes_of("toggle");
    const auto boxes = of_type(shapes, draw::ShapeType::Rect);
    ASSERT_EQ(boxes.size(), r.boxes);
    const core::Theme theme = core::Theme::dark();
    // Shapes come in drawing order, so index 0 is the lower box in both states.
    EXPECT_EQ(boxes[0].color_primary, theme.style(core::StyleSpec{3, 0, {}}, core::kNormal).fill);
    if (r.on) {
      EXPECT_EQ(boxes[1].color_primary, theme.style(core::StyleSpec{1, 0, {}}, core::kNormal).fill);
    }
    EXPECT_EQ(glyphs(shapes).size(), r.glyphs);
  }
}

TEST(ToggleButton, APressAndAReleaseFlipItOnceAPressAloneDoesNothing) {
  Harness h;
  h.push_layer(toggle_layer(false));
  h.settle();
  // The centre of the button: 10 + 80 / 2 = 50 and 10 + 30 / 2 = 25.
  h.press(50, 25);
  EXPECT_TRUE(reported_states(h.take_queued()).empty());
  h.release(50, 25);
  EXPECT_EQ(reported_states(h.take_queued()), (std::vector<bool>{true}));
  // Moves the test clock on, so that the tap stands apart from the press and release before it.
  h.now += std::chrono::seconds(1);
  h.tap(50, 25);
  // The layer's lambda still builds the button in state false, so a report of false shows that
  // this flip started from the true reported before.
  EXPECT_EQ(reported_states(h.take_queued()), (std::vector<bool>{false}));
}

TEST(ToggleButton, IsAsHighAsTwoPaddingsAndALineOfItsFont) {
  Harness h;
  // Built without `sized`, so that the height checked is the element's own and not an override.
  h.push_layer(single([] { return core::Node::of<ToggleButton>().with_id("toggle"); }));
  h.settle();
  const auto* font = h.app().resources().font(0);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(h.find("toggle")->layout.size.y, 2 * h.app().toolkit().spacing + font->line_height);
}

// ---- curve editor ---------------------------------------------------------------

// A 216 x 116 curve editor "curve" at (0, 0): its plot is 200 x 100 pixels from
// (8, 8). Its callbacks report `CurveEdit`s tagged 0 start, 1 change, 2 commit.
struct Reported {
  int phase;
  CurveEdit edit;
};
core::Layer curve_layer(CubicCurve curve) {
  return single(
      [curve] {
        auto e = std::make_unique<CurveEditor>();
        e->value.value = curve;
        // Makes one callback per phase; the phase number is copied into it, so the three callbacks
        // stay distinct after this lambda is gone.
        auto report = [](int phase) {
          return value_callback<CurveEdit>([phase](const CurveEdit& edit) -> std::unique_ptr<core::Message> {
            return core::box_message(Reported{phase, edit});
          });
        };
        e->callbacks = {report(0), report(1), report(2)};
        return sized(core::Node(std::move(e)).with_id("curve"), 216, 116);
      },
      0, 0);
}

// Empties the queue, so each call returns only what was reported since the call before.
std::vector<Reported> reports(Harness& h) {
  std::vector<Reported> out;
  for (const auto& m : h.take_queued())
    if (const auto* r = core::message_value<Reported>(*m)) out.push_back(*r);
  return out;
}

// The values are y0, x1, y1, x2, y2, y3. The ends have no x of their own, as they stay at 0 and 1,
// which puts the four handles at (0, 0.2), (0.25, 0.5), (0.75, 0.5) and (1, 0.8).
const CubicCurve kCurve{0.2f, 0.25f, 0.5f, 0.75f, 0.5f, 0.8f};

// Window position of a point of the unit square.
std::pair<float, float> at(float x, float y) { return {8 + x * 200, 8 + (1 - y) * 100}; }

TEST(CurveEditor, DraggingTheStartHandleSidewaysChangesOnlyItsValue) {
  Harness h;
  h.push_layer(curve_layer(kCurve));
  h.settle();
  // Window y grows downwards while curve y grows upwards, so this is (8, 8 + 0.8 * 100) = (8, 88).
  const auto [sx, sy] = at(0, 0.2f);
  h.press(sx, sy);
  auto r = reports(h);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].phase, 0);
  EXPECT_EQ(r[0].edit.handle, CurveHandle::Start);
  h.move(sx + 50, sy - 30);  // right and up
  h.release(sx + 50, sy - 30);
  r = reports(h);
  // The move gives the change and the release gives the commit; the start was already taken from
  // the queue above.
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].phase, 1);
  EXPECT_EQ(r[1].phase, 2);
  const CubicCurve& c = r[1].edit.record.value;
  // 30 pixels up in a plot 100 pixels high add 0.3 to 0.2; the 50 pixels sideways are dropped, as
  // x stays 0.
  EXPECT_FLOAT_EQ(c.y0, 0.5f);
  EXPECT_FLOAT_EQ(r[1].edit.x, 0.0f);
  EXPECT_EQ(c.x1, kCurve.x1);
  EXPECT_EQ(c.y1, kCurve.y1);
  EXPECT_EQ(c.x2, kCurve.x2);
  EXPECT_EQ(c.y3, kCurve.y3);
}

TEST(CurveEditor, APressTakesAHandleOnlyWithinTwelvePixels) {
  // The reach is a circle, not a square: (9.5, 9.5) is about 13.4 pixels away and misses although
  // both offsets are below 12, while (8, 8) is about 11.3 away and hits. A distance of exactly 12
  // still counts.
  struct Row {
    float dx, dy;
    bool takes;
  };
  // Around the first control point (0.25, 0.5).
  for (const Row& r : {Row{12, 0, true}, Row{0, -12, true}, Row{13, 0, false}, Row{9.5f, 9.5f, false},
                       Row{8, 8, true}}) {
    SCOPED_TRACE(::testing::Message() << r.dx << "," << r.dy);
    // A new harness for each row keeps a drag begun in one row from reaching the next.
    Harness h;
    h.push_layer(curve_layer(kCurve));
    h.settle();
    const auto [x, y] = at(0.25f, 0.5f);
    h.press(x + r.dx, y + r.dy);
    const auto started = reports(h);
    EXPECT_EQ(started.size(), r.takes ? 1u : 0u);
    if (r.takes) {
      EXPECT_EQ(started[0].edit.handle, CurveHandle::First);
    }
    EXPECT_EQ(dynamic_cast<CurveEditor&>(*h.find("curve")->widget).dragging, r.takes);
  }
}

TEST(CurveEditor, DraggingBeyondThePlotHoldsTheHandleOnItsBorder) {
  Harness h;
  h.push_layer(curve_layer(kCurve));
  h.settle();
  const auto [x, y] = at(0.75f, 0.5f);
  h.press(x, y);
  // Far to the right and below the plot, so x is held at 1 and y, which grows upwards, at 0.
  h.move(x + 500, y + 500);
  const auto r = reports(h);
  // One start and one change; the pointer is still down, so there is no commit yet.
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[1].edit.handle, CurveHandle::Second);
  EXPECT_FLOAT_EQ(r[1].edit.record.value.x2, 1.0f);
  EXPECT_FLOAT_EQ(r[1].edit.record.value.y2, 0.0f);
}

TEST(CurveEditor, ADoubleTapStraightensTheCurveBetweenItsEnds) {
  Harness h;
  h.push_layer(curve_layer(kCurve));
  h.settle();
  // The nearest handle, the first control point at (58, 58), is about 59 pixels away, so neither
  // tap can start a drag.
  h.tap(100, 100);  // away from every handle
  // A short gap on the test clock, so that the two taps count as one double tap.
  h.now += std::chrono::milliseconds(100);
  h.tap(100, 100);
  const auto r = reports(h);
  // No start is reported because no handle was taken, which is also why the edit names none.
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].phase, 1);
  EXPECT_EQ(r[1].phase, 2);
  EXPECT_FALSE(r[1].edit.handle);
  h.settle();
  // Every drawn segment lies on the line from (0, 0.2) to (1, 0.8).
  const auto lines = of_type(h.shapes_of("curve"), draw::ShapeType::Line);
  // The curve's 15 segments are drawn before the tangents, so the first 15 lines are the curve
  // itself.
  ASSERT_GE(lines.size(), 15u);
  for (std::size_t i = 0; i < 15; ++i) {
    // A line keeps its end points in (x, y) and (w, h), device pixels.
    for (auto [px, py] : {std::pair{lines[i].x, lines[i].y}, std::pair{lines[i].w, lines[i].h}}) {
      // Undoes the mapping of `at`: px = 108 gives t = 0.5, a curve value of 0.5 and an expected
      // py of 58.
      const float t = (px - 8) / 200.0f;
      EXPECT_NEAR(py, 8 + (1 - (0.2f + 0.6f * t)) * 100, 1.0f) << i;
    }
  }
}

TEST(CurveEditor, DrawsTheCurveTangentsAndHandlesTheDraggedOneLarger) {
  Harness h;
  h.push_layer(curve_layer(kCurve));
  h.settle();
  auto shapes = h.shapes_of("curve");
  EXPECT_EQ(of_type(shapes, draw::ShapeType::Rect).size(), 1u);
  // 15 curve segments and two tangents.
  EXPECT_EQ(of_type(shapes, draw::ShapeType::Line).size(), 17u);
  auto circles = of_type(shapes, draw::ShapeType::Circle);
  ASSERT_EQ(circles.size(), 4u);
  // Radii of 6 px for the ends and 4.5 px for the controls (rounded to 5 device
  // pixels at scale 1).
  EXPECT_EQ(circles[0].w, 12);
  EXPECT_EQ(circles[1].w, 10);
  EXPECT_EQ(circles[2].w, 10);
  EXPECT_EQ(circles[3].w, 12);
  const auto [x, y] = at(1, 0.8f);
  h.press(x, y);
  // The shapes read before the press are out of date; a new frame draws the end handle with its
  // radius grown from 6 to 7 pixels.
  h.frame();
  circles = of_type(h.shapes_of("curve"), draw::ShapeType::Circle);
  EXPECT_EQ(circles[3].w, 14);
  EXPECT_EQ(circles[3].color_primary, core::Theme::dark().color(core::StyleSpec{1, 0, {}}, core::kNormal));
  EXPECT_NE(circles[0].color_primary, circles[3].color_primary);
}

TEST(CurveEditor, IsAtLeastEightyPixelsEachWay) {
  Harness h;
  h.push_layer(single([] { return core::Node::of<CurveEditor>().with_id("curve"); }));
  h.settle();
  EXPECT_EQ(h.find("curve")->layout.size, (core::LuPair{80 * kLuPixel, 80 * kLuPixel}));
}

}  // namespace
}  // namespace toolkit::widget
