// The scroll container: wheel, drag with its threshold, fling, clipping with soft
// edges, the reversed anchor, auto-scroll under an owner's lock and the state
// carried over a rebuild.

#include <gtest/gtest.h>

#include "toolkit/draw/painter.hpp"
#include "toolkit/draw/tree_draw.hpp"
#include "toolkit/widget/container/scroll.hpp"
#include "toolkit/widget/element/styled_box.hpp"
#include "widget_test_support.hpp"

namespace toolkit::widget {
namespace {

using namespace test;
using core::kLuPixel;
using core::PointerKind;
using core::PointerPhase;
using Mode = ScrollState::Mode;

struct Options {
  int content = 300;  ///< content height, logical pixels
  bool reverse = false;
  DragLock lock{};
};

// An outer probe (logging wheels it gets) at (10, 10) holding a 200 x 100 vertical
// scroll container "scroll" over a painted content box "content" 200 wide.
core::Layer scroll_layer(Harness& h, Options o) {
  return single([&h, o] {
    auto s = std::make_unique<ScrollContainer>(1, o.reverse);
    s->drag_lock = o.lock;
    core::Node content = sized(core::Node::of<StyledBox>(core::StyleSpec{3, 0, {}}), 200, o.content).with_id("content");
    core::Node scroll = sized(core::Node(std::move(s)).with_id("scroll").with_child(std::move(content)), 200, 100);
    auto outer = std::make_unique<testing::Probe>("outer", h.log());
    outer->wheel_result = true;
    return core::Node(std::move(outer)).with_child(std::move(scroll));
  });
}

ScrollContainer& scroll_of(Harness& h) { return dynamic_cast<ScrollContainer&>(*h.find("scroll")->widget); }
float content_y(Harness& h) { return static_cast<float>(h.find("content")->layout.relative.y) / kLuPixel; }

TEST(ScrollContainer, WheelMoves40PixelsANotchWithinTheContentAndPassesOnAtTheEnds) {
  Harness h;
  h.push_layer(scroll_layer(h, {}));
  h.settle();
  EXPECT_EQ(scroll_of(h).scroll.max_offset.y, 200 * kLuPixel);
  h.wheel(100, 50, 0, -1);
  h.settle();
  EXPECT_EQ(content_y(h), -40);
  h.wheel(100, 50, 0, -3);
  h.settle();
  EXPECT_EQ(content_y(h), -160);
  h.wheel(100, 50, 0, -3);  // clamped at the end
  h.settle();
  EXPECT_EQ(content_y(h), -200);
  h.log()->take();
  h.wheel(100, 50, 0, -1);  // nothing left to scroll: the enclosing element gets it
  EXPECT_EQ(h.log()->take(), (std::vector<std::string>{"outer:wheel"}));
  h.wheel(100, 50, 0, 10);
  h.settle();
  EXPECT_EQ(content_y(h), 0);
}

TEST(ScrollContainer, ContentThatFitsHasNoHiddenLengthAndLeavesTheWheelToItsParent) {
  Harness h;
  h.push_layer(scroll_layer(h, {.content = 60}));
  h.settle();
  EXPECT_EQ(scroll_of(h).scroll.max_offset, (core::LuPair{0, 0}));
  h.log()->take();
  h.wheel(100, 50, 0, -1);
  EXPECT_EQ(h.log()->take(), (std::vector<std::string>{"outer:wheel"}));
  EXPECT_EQ(h.shapes_of("content").at(0).clip_bitmask, 0u);
}

TEST(ScrollContainer, ClipsOverflowingContentWithEdgeFadesNoLongerThanTheHiddenLength) {
  struct Row {
    int content;
    float notches;
    bool clipped;
    int leading, trailing;  // pixels
  };
  const Row rows[] = {
      {60, 0, false, 0, 0},    // fits
      {300, 0, true, 0, 20},   // at the top: 200 hidden below
      {300, -1, true, 20, 20}, // 40 above, 160 below
      {110, -1, true, 10, 0},  // at the bottom: 10 above
      {105, 0, true, 0, 5},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.content);
    Harness h;
    h.push_layer(scroll_layer(h, {.content = r.content}));
    h.settle();
    if (r.notches != 0) h.wheel(100, 50, 0, r.notches);
    h.settle();
    core::Node* node = h.find("scroll");
    draw::Painter painter(draw::ShapeBuffer{}, 1.0f);
    painter.set_current_node(draw::node_box(*node), node->children.data(), node->children.size());
    const auto clip = node->widget->clip_rect(painter);
    ASSERT_EQ(clip.has_value(), r.clipped);
    if (!clip) continue;
    EXPECT_EQ(clip->x0, 0);
    EXPECT_EQ(clip->y0, 0);
    EXPECT_EQ(clip->x1, 200 * kLuPixel);
    EXPECT_EQ(clip->y1, 100 * kLuPixel);
    EXPECT_EQ(clip->fade_y_leading, r.leading * kLuPixel);
    EXPECT_EQ(clip->fade_y_trailing, r.trailing * kLuPixel);
    EXPECT_EQ(clip->fade_x_leading, 0);
    EXPECT_EQ(clip->fade_x_trailing, 0);
    EXPECT_NE(h.shapes_of("content").at(0).clip_bitmask, 0u);
  }
}

TEST(ScrollContainer, ReversedContainerStartsAtTheEndAndWheelsLikeAnyOther) {
  Harness h;
  h.push_layer(scroll_layer(h, {.reverse = true}));
  h.settle();
  EXPECT_EQ(content_y(h), -200);  // its last 100 pixels show
  h.log()->take();
  h.wheel(100, 50, 0, -1);  // already at the end
  EXPECT_EQ(h.log()->take(), (std::vector<std::string>{"outer:wheel"}));
  h.wheel(100, 50, 0, 1);  // towards the start, as in a container anchored at the start
  h.settle();
  EXPECT_EQ(content_y(h), -160);
  EXPECT_EQ(scroll_of(h).scroll.offset.y, 40 * kLuPixel);
}

TEST(ScrollContainer, ADragStartsOnlyBeyondThePointersThreshold) {
  struct Row {
    PointerKind device;
    std::uint8_t button;
    float moved;
    bool drags;
  };
  const Row rows[] = {
      {PointerKind::Mouse, 0, 3, false}, {PointerKind::Mouse, 0, 4, true},
      {PointerKind::Pen, 0, 6, false},   {PointerKind::Pen, 0, 7, true},
      {PointerKind::Touch, 0, 10, false}, {PointerKind::Touch, 0, 11, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.moved);
    Harness h;
    h.push_layer(scroll_layer(h, {}));
    h.settle();
    h.pointer(100, 80, PointerPhase::Down, r.button, r.device);
    h.now += 10ms;
    h.pointer(100, 80 - r.moved, PointerPhase::Move, r.button, r.device);
    EXPECT_EQ(scroll_of(h).scroll.mode == Mode::Dragging, r.drags);
    // Once dragging, the content follows the pointer.
    h.now += 10ms;
    h.pointer(100, 40 - r.moved, PointerPhase::Move, r.button, r.device);
    h.frame(0ms);
    EXPECT_EQ(content_y(h), r.drags ? -40 : 0);
  }
}

TEST(ScrollContainer, ADragTakesThePointerFromTheElementUnderIt) {
  Harness h;
  h.push_layer(single([&h] {
    core::Node item = testing::probe(h.log(), "item", 200, 300).with_id("content");
    return sized(core::Node::of<ScrollContainer>(std::uint8_t{1}).with_id("scroll").with_child(std::move(item)), 200,
                 100);
  }));
  h.settle();
  h.press(100, 80);
  h.now += 10ms;
  h.move(100, 70);
  h.now += 10ms;
  h.move(100, 60);
  h.now += 300ms;
  h.release(100, 60);
  // The item saw the press and the move that started the drag, then nothing.
  std::vector<std::string> item_calls;
  for (const std::string& line : h.log()->take())
    if (line.starts_with("item:")) item_calls.push_back(line);
  EXPECT_EQ(item_calls, (std::vector<std::string>{"item:pointer0", "item:pointer1"}));
}

TEST(ScrollContainer, AFlingAtFullSpeedSlowsToRestInAboutThreeTenthsOfASecond) {
  Harness h;
  h.push_layer(scroll_layer(h, {.content = 5000}));
  h.settle();
  h.press(100, 100);
  float y = 100;
  for (int i = 0; i < 6; ++i) {  // 6000 px/s upwards, beyond the 3000 px/s limit
    h.now += 10ms;
    y -= 60;
    h.move(100, y);
    h.frame(0ms);
  }
  h.release(100, y);
  const ScrollState& s = scroll_of(h).scroll;
  ASSERT_EQ(s.mode, Mode::Flinging);
  EXPECT_EQ(s.velocity, -3000 * kLuPixel);
  const float released_at = content_y(h);
  int ms = 0;
  while (ms < 280) {
    h.frame(16ms);
    ms += 16;
  }
  EXPECT_EQ(scroll_of(h).scroll.mode, Mode::Flinging);
  while (ms < 350) {
    h.frame(16ms);
    ms += 16;
  }
  EXPECT_EQ(scroll_of(h).scroll.mode, Mode::Idle);
  // v² / 2a = 3000² / 20000 = 450 px at a steady deceleration; frame steps add a little.
  const float travelled = released_at - content_y(h);
  EXPECT_GT(travelled, 440);
  EXPECT_LT(travelled, 500);
}

TEST(ScrollContainer, UnderAnOwnersLockItScrollsNearItsEndsInsteadOfByDragging) {
  Harness h;
  h.push_layer(scroll_layer(h, {.lock = {1, 0}}));
  h.settle();
  h.press(100, 60);
  h.now += 10ms;
  h.move(100, 50);  // a drag: the owner's, not the container's
  h.frame(0ms);
  EXPECT_EQ(content_y(h), 0);
  EXPECT_EQ(scroll_of(h).scroll.mode, Mode::Idle);
  h.now += 10ms;
  h.move(100, 105);  // 95 px into the 100 px container: inside the bottom zone of 50 px
  EXPECT_EQ(scroll_of(h).scroll.mode, Mode::AutoScrolling);
  for (int i = 0; i < 10; ++i) h.frame(16ms);
  EXPECT_LT(content_y(h), -40);  // 360 px/s for about 0.16 s
  EXPECT_GT(content_y(h), -70);
  h.release(100, 105);
  EXPECT_EQ(scroll_of(h).scroll.mode, Mode::Idle);
  const float stopped = content_y(h);
  h.frame(16ms);
  EXPECT_EQ(content_y(h), stopped);
}

TEST(ScrollContainer, AutoScrollSpeedGrowsTowardsTheEdgesOfAZoneOfAtMost80Pixels) {
  struct Row {
    int position, length;  // pixels
    int speed;             // pixels per second, positive towards the start
  };
  const Row rows[] = {
      {0, 100, 400},   {25, 100, 200},  {50, 100, 0},    {75, 100, -200}, {100, 100, -400},
      {-30, 100, 400}, {300, 100, -400}, {40, 400, 200}, {200, 400, 0},   {380, 400, -300},
      {0, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.position << " in " << r.length);
    EXPECT_EQ(ScrollContainer::auto_scroll_speed(r.position * kLuPixel, r.length * kLuPixel), r.speed * kLuPixel);
  }
}

TEST(ScrollContainer, TheOffsetSurvivesARebuildOfTheTree) {
  Harness h;
  h.push_layer(scroll_layer(h, {}));
  h.settle();
  h.wheel(100, 50, 0, -2);
  h.settle();
  const core::Widget* before = h.find("scroll")->widget.get();
  h.app().post(std::make_unique<testing::Named>("commit", true));
  h.settle();
  EXPECT_NE(h.find("scroll")->widget.get(), before);
  EXPECT_EQ(content_y(h), -80);
  auto state = std::dynamic_pointer_cast<ScrollWidgetState>(h.find("scroll")->widget->state());
  ASSERT_TRUE(state);
  EXPECT_EQ(state->value.offset.y, -80 * kLuPixel);
}

}  // namespace
}  // namespace toolkit::widget
