// The scroll grid: its built cells sit where a plain grid of every cell puts
// them, it builds only a window around the view, the view stays covered while
// the wheel scrolls, scrolling reaches the last cell, and a rebuild of its parent
// keeps the window.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/widget/container/scroll.hpp"
#include "toolkit/widget/container/scroll_grid.hpp"
#include "toolkit/widget/element/button.hpp"
#include "widget_test_support.hpp"

namespace toolkit::widget {
namespace {

using namespace test;

std::string cell_id(std::size_t i) { return "cell " + std::to_string(i); }

// A 50 x 30 button whose click posts its index.
core::Node cell(std::size_t i) {
  Button b;
  b.on_click = core::EventResponse::message(core::box_message(i));
  return sized(core::Node::of<Button>(std::move(b)).with_id(cell_id(i)), 50, 30);
}

struct Shape {
  std::size_t cells;
  std::uint32_t lines;
  bool vertical;
};

// The grid "grid" of `s` in a 300 x 200 view at (10, 10): lazily built, or a
// scroll container over a plain grid of every cell.
core::Layer grid_layer(Shape s, bool lazy) {
  return single([s, lazy] {
    const std::uint8_t axis = s.vertical ? 1 : 0;
    core::Node area;
    if (lazy) {
      auto build = std::make_shared<const std::function<core::Node(std::size_t)>>(cell);
      area = core::Node::of<ScrollGrid>(axis, s.cells, s.lines, std::move(build));
    } else {
      core::Node grid = core::Node::create(s.vertical ? 2 : 3, s.lines).with_grow(true, false);
      for (std::size_t i = 0; i < s.cells; ++i) grid.children.push_back(cell(i));
      area = core::Node::of<ScrollContainer>(axis).with_child(std::move(grid));
    }
    return sized(std::move(area).with_id("grid"), 300, 200);
  });
}

ScrollGrid& grid_of(Harness& h) { return dynamic_cast<ScrollGrid&>(*h.find("grid")->widget); }

// The view's start and end along the scroll axis and the built cells' extent
// there, absolute logical units.
struct Cover {
  core::Lu view_start, view_end, first_start, last_end;
};
Cover cover_of(Harness& h, int axis) {
  const core::Node& area = *h.find("grid");
  const core::Node& content = area.children.at(0);
  const core::NodeLayout& first = content.children.front().layout;
  const core::NodeLayout& last = content.children.back().layout;
  return {area.layout.absolute[axis], area.layout.absolute[axis] + area.layout.size[axis], first.absolute[axis],
          last.absolute[axis] + last.size[axis]};
}

TEST(ScrollGrid, BuiltCellsSitWhereAGridOfEveryCellPutsThem) {
  const Shape shapes[] = {{3, 6, true}, {6, 6, true}, {500, 6, true}, {7, 2, false}, {500, 2, false}};
  for (const Shape s : shapes) {
    SCOPED_TRACE(std::to_string(s.cells) + " cells, " + std::to_string(s.lines) + (s.vertical ? " columns" : " rows"));
    Harness lazy, plain;
    lazy.push_layer(grid_layer(s, true));
    plain.push_layer(grid_layer(s, false));
    // At the start and after scrolling into the middle.
    for (float notches : {0.0f, -40.0f}) {
      for (Harness* h : {&lazy, &plain}) {
        if (notches != 0.0f) h->wheel(100, 100, s.vertical ? 0.0f : notches, s.vertical ? notches : 0.0f);
        h->settle();
      }
      const core::Node& content = lazy.find("grid")->children.at(0);
      EXPECT_EQ(content.layout.size, plain.find("grid")->children.at(0).layout.size);
      EXPECT_EQ(content.layout.relative, plain.find("grid")->children.at(0).layout.relative);
      const ScrollGrid& grid = grid_of(lazy);
      ASSERT_EQ(content.children.size(), grid.built_count());
      for (std::size_t k = 0; k < content.children.size(); ++k) {
        const std::string id = cell_id(grid.first_built() + k);
        const core::Node* expected = plain.find(id);
        ASSERT_NE(expected, nullptr) << id;
        EXPECT_EQ(content.children[k].id_hash, expected->id_hash) << id;
        EXPECT_EQ(content.children[k].layout.absolute, expected->layout.absolute) << id;
        EXPECT_EQ(content.children[k].layout.size, expected->layout.size) << id;
      }
    }
  }
}

TEST(ScrollGrid, BuildsAWindowAroundTheViewThatTheWheelNeverOutruns) {
  for (const bool vertical : {true, false}) {
    SCOPED_TRACE(vertical ? "vertical" : "horizontal");
    const int axis = vertical ? 1 : 0;
    Harness h;
    h.push_layer(grid_layer({10'000, vertical ? 6u : 2u, vertical}, true));
    h.settle();
    // A 200-pixel view of 30-pixel rows (or 50-pixel columns) with about a
    // view length beyond it: well under two hundred cells, from the first.
    EXPECT_EQ(grid_of(h).first_built(), 0u);
    EXPECT_GT(grid_of(h).built_count(), 0u);
    EXPECT_LT(grid_of(h).built_count(), 200u);
    // One notch a frame: every frame's view lies within the built cells.
    for (int frame = 0; frame < 60; ++frame) {
      h.wheel(100, 100, vertical ? 0.0f : -1.0f, vertical ? -1.0f : 0.0f);
      h.frame();
      const Cover c = cover_of(h, axis);
      ASSERT_LE(c.first_start, c.view_start) << frame;
      ASSERT_GE(c.last_end, c.view_end) << frame;
    }
    EXPECT_GT(grid_of(h).first_built(), 0u);
    EXPECT_LT(grid_of(h).built_count(), 200u);
  }
}

TEST(ScrollGrid, ScrollingToTheEndReachesTheLastCellAndItsClick) {
  for (const bool vertical : {true, false}) {
    SCOPED_TRACE(vertical ? "vertical" : "horizontal");
    Harness h;
    h.push_layer(grid_layer({10'000, vertical ? 6u : 2u, vertical}, true));
    h.settle();
    EXPECT_EQ(h.find(cell_id(9'999)), nullptr);
    h.wheel(100, 100, vertical ? 0.0f : -100'000.0f, vertical ? -100'000.0f : 0.0f);
    h.settle();
    const auto at = h.centre_of(cell_id(9'999));
    ASSERT_TRUE(at);
    // Inside the view (at 10..310 x 10..210).
    EXPECT_GT(at->first, 10);
    EXPECT_LT(at->first, 310);
    EXPECT_GT(at->second, 10);
    EXPECT_LT(at->second, 210);
    h.take_queued();
    h.tap(at->first, at->second);
    const core::MessageList posted = h.take_queued();
    std::vector<std::size_t> clicked;
    for (const auto& m : posted)
      if (const auto* i = core::message_value<std::size_t>(*m)) clicked.push_back(*i);
    EXPECT_EQ(clicked, (std::vector<std::size_t>{9'999}));
  }
}

TEST(ScrollGrid, ARebuildOfItsParentKeepsTheOffsetAndTheWindowInTheSameFrame) {
  Harness h;
  h.push_layer(grid_layer({10'000, 6, true}, true));
  h.settle();
  h.wheel(100, 100, 0, -300);
  h.settle();
  const std::size_t first = grid_of(h).first_built();
  const core::Lu offset = grid_of(h).scroll.offset.y;
  ASSERT_GT(first, 0u);
  h.rebuild_all();
  h.frame();
  EXPECT_EQ(grid_of(h).scroll.offset.y, offset);
  EXPECT_EQ(grid_of(h).first_built(), first);
  const Cover c = cover_of(h, 1);
  EXPECT_LE(c.first_start, c.view_start);
  EXPECT_GE(c.last_end, c.view_end);
}

}  // namespace
}  // namespace toolkit::widget
