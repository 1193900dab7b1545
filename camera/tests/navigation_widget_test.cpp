/*
 * Exercises the navigation widget at three levels: the pure geometry of axis_ends and hit_end, the
 * widget inside a Harness that feeds it pointer input, and direct calls of on_hover and tick. Both
 * fixtures hold the camera matrix behind a shared pointer that the widget's source reads, so a
 * test turns the camera by assigning through it. In the harness tests the widget's events leave as
 * boxed messages, which events() unboxes for comparison with expected lists. Window coordinates
 * there are the widget's own plus (10, 10), so +X at 82 is clicked at 92.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "camera/rotation.hpp"
#include "camera/widget/navigation_widget.hpp"
#include "toolkit/core/message.hpp"
#include "toolkit/draw/renderer/shape.hpp"
#include "toolkit/testing/harness.hpp"

namespace camera::widget {
namespace {

using toolkit::core::PointerKind;
using toolkit::core::PointerPhase;
using toolkit::testing::Harness;
using toolkit::testing::layer_of;
using toolkit::testing::px;
using Event = NavigationWidgetEvent;
using mathlib::Mat4;
using mathlib::Vec2;
using camera::transform_from;

constexpr std::uint32_t kRed = 0x000000FF, kGreen = 0x0000FF00, kBlue = 0x00FF0000;

// The camera looking along -Z, and one looking along -X from +X.
const Mat4 kLookingDownZ = transform_from({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 5});
const Mat4 kLookingAlongX = transform_from({0, 0, -1}, {0, 1, 0}, {1, 0, 0}, {5, 0, 0});

// A 100 x 100 widget at (10, 10) whose camera is `*view`, posting its events
// as value messages.
struct WidgetTest : ::testing::Test {
  void SetUp() override {
    // The lambda copies the shared pointer, not the matrix, so a later assignment to *view reaches
    // the widget without rebuilding it.
    auto source = std::make_shared<const std::function<std::optional<Mat4>(toolkit::core::AppState*)>>(
        [view = view](toolkit::core::AppState*) { return std::optional<Mat4>(*view); });
    auto factory =
        std::make_shared<const std::function<std::unique_ptr<toolkit::core::Message>(const Event&)>>(
            [](const Event& e) { return toolkit::core::box_message(e); });
    NavigationWidgetStyle style;
    // The alpha of 0x12 on red checks that the constructor replaces it: 0x120000FF has to be drawn
    // as 0xFF0000FF.
    style.axis_colors = {kRed | 0x12000000u, kGreen, kBlue};
    style.line_width = px(2);
    style.handle_radius = px(8);
    // Source, factory and style are captured by copy because the callback may run after SetUp has
    // returned and its locals are gone.
    h.push_layer(layer_of("ui", [=, this] {
      std::vector<toolkit::core::Node> v;
      toolkit::core::Node n = toolkit::core::Node::of<NavigationWidget>(source, factory, style, *view);
      n.layout.min_override = n.layout.preferred_override = toolkit::core::LuPair{px(100), px(100)};
      v.push_back(std::move(n).with_id("nav"));
      return v;
    }, {{10, 10}}));
    h.settle();
  }

  // Drains the queue, so each call returns what was posted since the previous one; messages of
  // other types are dropped.
  std::vector<Event> events() {
    std::vector<Event> out;
    for (const auto& m : h.take_queued())
      if (const Event* e = toolkit::core::message_value<Event>(*m)) out.push_back(*e);
    return out;
  }

  std::shared_ptr<Mat4> view = std::make_shared<Mat4>(kLookingDownZ);
  Harness h;
};

TEST_F(WidgetTest, LookingDownZTheZHandlesSitAtTheCentreAndThePositiveOneIsDrawnLast) {
  const std::vector<toolkit::draw::Shape> shapes = h.shapes_of("nav");
  // Three axis lines and six discs, farthest first: -Z, then X and Y, +Z last.
  ASSERT_EQ(shapes.size(), 9u);
  const toolkit::draw::Shape& first = shapes.front();
  EXPECT_EQ(first.type, static_cast<std::uint8_t>(toolkit::draw::ShapeType::Circle));
  EXPECT_EQ(first.color_secondary, kBlue | 0xFF000000u) << "-Z: outlined in the axis colour";
  EXPECT_EQ(first.style_geom[1], 2) << "2-pixel outline";
  const toolkit::draw::Shape& last = shapes.back();
  EXPECT_EQ(last.type, static_cast<std::uint8_t>(toolkit::draw::ShapeType::Circle));
  EXPECT_EQ(last.color_primary, kBlue | 0xFF000000u);
  // The widget's corner at 10 plus half its side of 100.
  EXPECT_EQ(last.x + last.w / 2, 60);
  EXPECT_EQ(last.y + last.h / 2, 60);
  // The +X disc: 0.32 x 100 pixels right of the centre, red with the alpha
  // forced to 255.
  const auto x_disc = std::find_if(shapes.begin(), shapes.end(), [](const toolkit::draw::Shape& s) {
    return s.type == static_cast<std::uint8_t>(toolkit::draw::ShapeType::Circle) && s.color_primary == 0xFF0000FFu;
  });
  ASSERT_NE(x_disc, shapes.end());
  EXPECT_EQ(x_disc->x + x_disc->w / 2, 92);
  EXPECT_EQ(x_disc->y + x_disc->h / 2, 60);
  EXPECT_EQ(x_disc->w, 16);

  // The centre hits +Z, the nearest end there.
  const std::optional<AxisEnd> hit = hit_end(axis_ends(kLookingDownZ, 100, 100), {50, 50}, 8);
  ASSERT_TRUE(hit);
  // Both Z ends project onto (50, 50), so depth decides: +Z has 1 and -Z has -1.
  EXPECT_EQ(hit->axis, 2);
  EXPECT_TRUE(hit->positive);
}

TEST(NavigationWidgetGeometry, HitRadiiOfPositiveAndNegativeEnds) {
  const auto ends = axis_ends(kLookingDownZ, 100, 100);  // +X at (82, 50), -X at (18, 50)
  struct Row {
    const char* name;
    Vec2 at;
    std::optional<std::pair<std::uint8_t, bool>> end;
  };
  // With radius 8 a positive end reaches 8 + 4 = 12 pixels and a negative one 8 x 0.714 + 4, about
  // 9.71; the rows probe just inside and just outside each limit.
  const Row rows[] = {
      {"+X within radius + 4", {82 + 11.9f, 50}, std::pair<std::uint8_t, bool>{0, true}},
      {"+X beyond", {82 + 12.1f, 50}, std::nullopt},
      {"-X within 0.714 radius + 4", {18 - 9.6f, 50}, std::pair<std::uint8_t, bool>{0, false}},
      {"-X beyond, though drawn there", {18 - 9.8f, 50}, std::nullopt},
      {"empty corner", {5, 5}, std::nullopt},
  };
  for (const Row& r : rows) {
    const std::optional<AxisEnd> hit = hit_end(ends, r.at, 8);
    ASSERT_EQ(hit.has_value(), r.end.has_value()) << r.name;
    if (hit) {
      EXPECT_EQ(std::pair(hit->axis, hit->positive), *r.end) << r.name;
    }
  }
}

TEST_F(WidgetTest, DragsBeginPastEachDevicesThreshold) {
  struct Row {
    const char* name;
    PointerKind device;
    float distance;
    bool begins;
    std::uint8_t track;
  };
  const Row rows[] = {
      {"mouse jitter of 2 pixels", PointerKind::Mouse, 2, false, 0},
      {"mouse move of 4 pixels", PointerKind::Mouse, 4, true, 0},
      {"pen move of 6 pixels", PointerKind::Pen, 6, false, 3},
      {"pen move of 7 pixels", PointerKind::Pen, 7, true, 3},
      {"finger move of 10 pixels", PointerKind::Touch, 10, false, 5},
      {"finger move of 11 pixels", PointerKind::Touch, 11, true, 5},
  };
  for (const Row& r : rows) {
    h.pointer(30, 30, PointerPhase::Down, 0, r.device);
    h.pointer(30 + r.distance / 2, 30, PointerPhase::Move, 0, r.device);
    h.pointer(30 + r.distance, 30, PointerPhase::Move, 0, r.device);
    h.pointer(30 + r.distance, 30, PointerPhase::Up, 0, r.device);
    std::vector<Event> want;
    if (r.begins) {
      // The drag carries only the step since the previous sample: a mouse going 2 and then 2
      // pixels reports (2, 0), not (4, 0).
      want = {Event::begin(r.track), Event::drag({r.distance / 2, 0}), Event::end(r.track)};
    }
    EXPECT_EQ(events(), want) << r.name;
  }
}

TEST_F(WidgetTest, OnlyTheDraggingPointerEndsTheDrag) {
  h.press(30, 30);
  h.move(40, 30);
  // The mouse's drag is still on, so the pen's press, move and release yield no event, even though
  // its 14 pixels would pass the pen's threshold.
  h.pointer(70, 70, PointerPhase::Down, 0, PointerKind::Pen);
  h.pointer(80, 80, PointerPhase::Move, 0, PointerKind::Pen);
  h.pointer(80, 80, PointerPhase::Up, 0, PointerKind::Pen);
  EXPECT_EQ(events(), (std::vector<Event>{Event::begin(0), Event::drag({10, 0})}));
  h.release(40, 30);
  EXPECT_EQ(events(), (std::vector<Event>{Event::end(0)}));
}

TEST_F(WidgetTest, ClickingAHandleAsksForAViewAlongItsAxis) {
  // From the side, +X (at 92, 60 in the window) asks to look along -X.
  h.tap(92, 60);
  EXPECT_EQ(events(), (std::vector<Event>{Event::snap(0, true, false)}));
  // Once the view looks along X, +X sits at the centre facing the viewer:
  // clicking it asks for the view from the other side.
  *view = kLookingAlongX;
  h.frame();
  h.tap(60, 60);
  // The axis now has no extent on screen, so facing is true and equals positive, which makes
  // look_along_negative false.
  EXPECT_EQ(events(), (std::vector<Event>{Event::snap(0, false, false)}));
  // Empty space asks for nothing.
  h.tap(15, 15);
  // This is (5, 5) inside the widget, about 47 pixels from the nearest handles.
  EXPECT_TRUE(events().empty());
}

// Hover and tick, called directly with a context of their own.
struct DirectTest : ::testing::Test {
  DirectTest() {
    layout.size = {px(100), px(100)};
    ctx.layout = &layout;
    ctx.platform = &platform;
  }
  toolkit::core::NodeLayout layout;
  toolkit::testing::FakePlatform platform;
  toolkit::core::EventContext ctx;
  // Has to be declared before widget, whose initialiser copies this pointer: members are
  // initialised in declaration order.
  std::shared_ptr<Mat4> view = std::make_shared<Mat4>(kLookingDownZ);
  NavigationWidget widget{std::make_shared<const std::function<std::optional<Mat4>(toolkit::core::AppState*)>>(
                              [v = view](toolkit::core::AppState*) { return std::optional<Mat4>(*v); }),
                          nullptr, NavigationWidgetStyle{}, kLookingDownZ};
};

TEST_F(DirectTest, HoverSetsTheCursorAndRedrawsOnlyWhenTheHandleChanges) {
  widget.on_hover(ctx, 82, 50);  // +X
  EXPECT_EQ(platform.cursors.back(), 1u);
  EXPECT_TRUE(ctx.changed.redraw);
  EXPECT_EQ(widget.hovered(), (std::pair<bool, std::uint8_t>{true, 0}));
  ctx.changed = {};
  // (83, 51) is 1.4 pixels from the end, within the 4-pixel margin alone, whatever the style's
  // radius.
  widget.on_hover(ctx, 83, 51);  // the same handle
  EXPECT_FALSE(ctx.changed.redraw);
  widget.on_hover(ctx, 5, 95);  // nothing
  EXPECT_EQ(platform.cursors.back(), 3u);
  EXPECT_TRUE(ctx.changed.redraw);
  EXPECT_EQ(widget.hovered(), std::nullopt);
}

TEST_F(DirectTest, TickRedrawsWhenTheCameraTurnedAndStateCarriesOver) {
  // The source still returns the matrix the widget was built with, so refresh reports no change.
  widget.tick(ctx, {});
  EXPECT_FALSE(ctx.changed.redraw);
  *view = kLookingAlongX;
  widget.tick(ctx, {});
  EXPECT_TRUE(ctx.changed.redraw);
  EXPECT_EQ(widget.view(), kLookingAlongX);

  widget.on_hover(ctx, 50, 50);  // +X now faces the viewer at the centre
  // This widget has seen no pointer, so the hover it reports below can only come from reuse_state.
  NavigationWidget next(nullptr, nullptr, NavigationWidgetStyle{});
  next.reuse_state(widget);
  EXPECT_EQ(next.hovered(), widget.hovered());
}

}  // namespace
}  // namespace camera::widget
