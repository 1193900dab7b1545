// The sortable list and its handle: the begin message of a press, the preview
// order while dragging, the move message of the release, the grip's drawing.

#include <gtest/gtest.h>

#include "support/siphash.hpp"
#include "toolkit/draw/painter.hpp"
#include "toolkit/widget/container/scroll.hpp"
#include "toolkit/widget/container/sort.hpp"
#include "toolkit/widget/element/sort_handle.hpp"
#include "widget_test_support.hpp"

namespace toolkit::widget {
namespace {

using namespace test;
using core::kLuPixel;

struct Move : core::Message {
  Move(std::size_t from, std::size_t to) : from(from), to(to) {}
  std::unique_ptr<core::Message> clone_box() const override { return std::make_unique<Move>(*this); }
  std::size_t from, to;
};

// Item `id`: a 200 x 30 row holding a 20 x 20 handle with the item's id and a box.
core::Node item(const std::string& id) {
  core::Node handle = sized(core::Node::of<SortHandle>(), 20, 20).with_id(id);
  core::Node rest = sized(core::Node::of<testing::Box>(), 170, 20);
  return sized(core::Node::create(0).with_id(id).with_child(std::move(handle)).with_child(std::move(rest)), 200, 30);
}

// A 200 x 200 list "list" of the items a, b, c at (10, 10) whose releases post `Move`.
core::Layer list_layer(std::vector<std::string> ids = {"a", "b", "c"}) {
  return single([ids] {
    auto list = std::make_unique<SortContainer>();
    for (const auto& id : ids) list->items.push_back(item(id));
    list->on_reorder = std::make_shared<const std::function<std::unique_ptr<core::Message>(std::size_t, std::size_t)>>(
        [](std::size_t from, std::size_t to) { return std::make_unique<Move>(from, to); });
    return sized(core::Node(std::move(list)).with_id("list"), 200, 200);
  });
}

SortContainer& list_of(Harness& h) { return dynamic_cast<SortContainer&>(*h.find("list")->widget); }

// The items' top edges (window pixels) in model order.
std::vector<int> tops(Harness& h) {
  std::vector<int> out;
  const core::Node& flex = h.find("list")->children.at(0).children.at(0);
  for (const core::Node& n : flex.children) out.push_back(n.layout.absolute.y / kLuPixel);
  return out;
}

std::uint64_t hash_of(std::string_view id) { return support::hash_str_id(id); }

std::vector<const Move*> moves(Harness& h) { return h.state().handled_of<Move>(); }

// Presses at height `y` on the handles, which sit at the rows' left ends.
void press_handle(Harness& h, float y) { h.press(20, y); }

TEST(SortHandle, APressOutsideAnyListWritesTheMissingContainerLineEachTimeAndSendsNothing) {
  Harness h;
  h.push_layer(single([] { return sized(core::Node::of<SortHandle>().with_id("grip"), 20, 20); }));
  h.settle();
  ::testing::internal::CaptureStderr();
  h.tap(20, 20);
  h.now += 1s;
  h.tap(20, 20);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Sort handle has no container path set!\nSort handle has no container path set!\n");
  EXPECT_TRUE(h.take_queued().empty());
}

TEST(SortHandle, APressInsideAListSendsOneBeginWithItsNodesIdHashAndGoesOnToTheItem) {
  Harness h;
  core::NodeAddress list_address;
  h.push_layer(single([&h] {
    auto list = std::make_unique<SortContainer>();
    // The item is a probe, so the press that reaches it shows in the log.
    core::Node handle = sized(core::Node::of<SortHandle>(), 20, 20).with_id("b");
    list->items.push_back(testing::probe(h.log(), "item", 200, 30).with_id("b").with_child(std::move(handle)));
    return sized(core::Node(std::move(list)).with_id("list"), 200, 200);
  }));
  h.settle();
  h.press(15, 15);
  h.move(16, 16);
  h.release(16, 16);
  auto queued = h.take_queued();
  ASSERT_EQ(queued.size(), 1u);
  const auto* nm = core::message_cast<core::NodeMessage>(*queued[0]);
  ASSERT_NE(nm, nullptr);
  EXPECT_EQ(nm->target, *h.address_of("list"));
  const auto* begin = core::message_value<SortMessage>(*nm->payload);
  ASSERT_NE(begin, nullptr);
  EXPECT_EQ(begin->tag, SortMessage::Tag::Begin);
  EXPECT_EQ(begin->value, hash_of("b"));
  EXPECT_EQ(h.log()->take().at(0), "item:pointer0");
}

TEST(SortHandle, DrawsThreeGripLinesInThirtyPercentOfItsColour) {
  Harness h;
  h.push_layer(single(
      [] {
        core::StyleSpec white{5, 0, {}};
        white.payload.fill = core::rgba(255, 255, 255, 255);
        return sized(core::Node::of<SortHandle>(white).with_id("grip"), 20, 20);
      },
      10, 10));
  h.settle();
  const auto lines = of_type(h.shapes_of("grip"), draw::ShapeType::Line);
  ASSERT_EQ(lines.size(), 3u);
  for (std::size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(lines[k].color_primary, core::rgba(76, 76, 76, 76));
    // Lines keep their end points in x, y, w, h: from (12, y) to (28, y), 2 px wide.
    EXPECT_EQ(lines[k].x, 12);
    EXPECT_EQ(lines[k].w, 28);
    EXPECT_EQ(lines[k].y, 20 + (static_cast<int>(k) - 1) * 6);
    EXPECT_EQ(lines[k].h, lines[k].y);
    EXPECT_EQ(lines[k].style_geom[0], 2);
  }
}

TEST(SortContainer, DraggingAnItemPreviewsTheNewOrderAndTheReleaseAsksForTheMove) {
  Harness h;
  h.push_layer(list_layer());
  h.settle();
  const std::vector<int> rest = tops(h);
  ASSERT_LT(rest[0], rest[1]);
  ASSERT_LT(rest[1], rest[2]);
  ::testing::internal::CaptureStdout();
  press_handle(h, rest[0] + 15);
  h.frame();  // the begin message arrives
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "(Sort begin message received: node_hash: " + std::to_string(hash_of("a")) + "\n");
  EXPECT_TRUE(list_of(h).drag.dragging);
  EXPECT_EQ(list_of(h).drag.drag_index, 0u);
  EXPECT_EQ(list_of(h).drag.drag_hash, hash_of("a"));

  h.move(100, rest[2] + 15);  // over c
  h.frame();
  EXPECT_EQ(list_of(h).drag.target_index, 2u);
  // a now shows last, b and c moved up one row each.
  EXPECT_EQ(tops(h), (std::vector<int>{rest[2], rest[0], rest[1]}));
  EXPECT_EQ(list_of(h).order->indices, (std::vector<std::size_t>{1, 2, 0}));

  h.move(100, rest[0] + 15);  // over b, which shows in the first row now
  h.frame();
  EXPECT_EQ(list_of(h).drag.target_index, 0u);
  EXPECT_EQ(tops(h), rest);

  h.move(100, rest[1] + 15);  // over c, in the middle row
  h.frame();
  EXPECT_EQ(list_of(h).drag.target_index, 1u);
  EXPECT_EQ(tops(h), (std::vector<int>{rest[1], rest[0], rest[2]}));

  h.release(100, rest[1] + 15);
  h.frame();
  ASSERT_EQ(moves(h).size(), 1u);
  EXPECT_EQ(moves(h)[0]->from, 0u);
  EXPECT_EQ(moves(h)[0]->to, 1u);
  // Until the owner moves the item, the list shows the model order again.
  EXPECT_FALSE(list_of(h).drag.dragging);
  EXPECT_EQ(tops(h), rest);
}

TEST(SortContainer, TheReleaseLiftsTheScrollLockAtOnce) {
  // A long list, so that its scroll container can scroll.
  Harness h;
  std::vector<std::string> ids;
  for (int i = 0; i < 12; ++i) ids.push_back("item" + std::to_string(i));
  h.push_layer(list_layer(ids));
  h.settle();
  press_handle(h, tops(h)[0] + 15);
  h.frame();
  h.move(100, tops(h)[1] + 15);
  h.frame();
  h.release(100, tops(h)[1] + 15);
  auto& scroll = dynamic_cast<ScrollContainer&>(*h.find("list")->children.at(0).widget);
  EXPECT_EQ(scroll.drag_lock.flag, 0u);
  // A plain press and move near the list's bottom edge afterwards is no drag of an
  // item: nothing scrolls by itself.
  h.now += std::chrono::seconds(1);
  h.press(150, 100);
  h.move(150, 205);
  for (int i = 0; i < 5; ++i) h.frame();
  EXPECT_EQ(scroll.scroll.offset.y, 0);
  EXPECT_NE(scroll.scroll.mode, ScrollState::Mode::AutoScrolling);
}

TEST(SortContainer, TheReleaseAsksForAMoveOnlyWhenThePointerWentOverAnItem) {
  struct Row {
    const char* name;
    int row;                        // the item whose handle is pressed
    std::optional<int> over_row;    // the row the pointer moves over, if any
    float to_y;                     // otherwise the height it moves to
    std::optional<std::pair<std::size_t, std::size_t>> move;
  };
  const Row rows[] = {
      {"over itself", 1, 1, 0, std::pair<std::size_t, std::size_t>{1, 1}},
      {"below every item", 0, std::nullopt, 190, std::nullopt},
      {"no move at all", 0, std::nullopt, -1, std::nullopt},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Harness h;
    h.push_layer(list_layer());
    h.settle();
    const std::vector<int> rest = tops(h);
    press_handle(h, rest[r.row] + 15);
    h.frame();
    float y = rest[r.row] + 15;
    if (r.over_row || r.to_y >= 0) {
      y = r.over_row ? rest[*r.over_row] + 10 : r.to_y;
      h.move(150, y);
      h.frame();
    }
    h.release(150, y);
    h.frame();
    EXPECT_FALSE(list_of(h).drag.dragging);
    if (!r.move) {
      EXPECT_TRUE(moves(h).empty());
      continue;
    }
    ASSERT_EQ(moves(h).size(), 1u);
    EXPECT_EQ(moves(h)[0]->from, r.move->first);
    EXPECT_EQ(moves(h)[0]->to, r.move->second);
  }
}

TEST(SortContainer, ThePreviewChangesOnlyWhenTheItemUnderThePointerChanges) {
  Harness h;
  h.push_layer(list_layer());
  h.settle();
  const std::vector<int> rest = tops(h);
  press_handle(h, rest[0] + 15);
  h.frame();
  h.move(100, rest[1] + 5);
  h.settle();
  const auto* shared = list_of(h).order.get();
  const std::vector<std::size_t> first = shared->indices;
  const int repaints = h.platform().redraws;
  h.move(120, rest[1] + 12);  // still over the same item
  h.settle();
  EXPECT_EQ(list_of(h).order->indices, first);
  EXPECT_EQ(h.platform().redraws, repaints + 1);  // the pointer event's own repaint only
}

TEST(SortContainer, ABeginNamingNoItemStartsNoDrag) {
  Harness h;
  h.push_layer(list_layer());
  h.settle();
  ::testing::internal::CaptureStdout();
  h.app().post(std::make_unique<core::NodeMessage>(*h.address_of("list"),
                                                   core::box_message(SortMessage{SortMessage::Tag::Begin, 12345})));
  h.frame();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "(Sort begin message received: node_hash: 12345\n");
  EXPECT_FALSE(list_of(h).drag.dragging);
}

TEST(SortContainer, TheDragSurvivesARebuildAndLocksTheScrollingWhileItLasts) {
  Harness h;
  h.push_layer(list_layer());
  h.settle();
  ::testing::internal::CaptureStdout();
  press_handle(h, tops(h)[2] + 15);
  h.frame();
  (void)::testing::internal::GetCapturedStdout();
  h.app().post(std::make_unique<testing::Named>("commit", true));
  h.frame();
  EXPECT_TRUE(list_of(h).drag.dragging);
  EXPECT_EQ(list_of(h).drag.drag_index, 2u);
  const auto& scroll = dynamic_cast<ScrollContainer&>(*h.find("list")->children.at(0).widget);
  EXPECT_EQ(scroll.drag_lock.flag, 1u);
  EXPECT_EQ(scroll.drag_lock.value, 2u);
}

TEST(SortContainerDeathTest, APointerEventWhileDraggingWithoutTheLaidOutListEndsTheProgram) {
  SortContainer list;
  list.drag.dragging = true;
  core::EventContext ctx;
  core::PointerEvent e;
  EXPECT_DEATH(list.on_pointer(ctx, e), "Damaged sort container");
}

}  // namespace
}  // namespace toolkit::widget
