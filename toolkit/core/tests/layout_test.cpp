/*
 * Lays out small trees of fixed-size boxes and compares the resulting rectangles with values
 * worked out by hand. run_layout drives the widgets through measuring, sizing and placing; the
 * passes hand their results on through each node's layout, so their order matters and the tree
 * must not change shape while they run. The table covers rows, columns, grids and the default
 * widget, and two further tests look at grid cell positions and at a flexbox's order list. The
 * last tests check the integer units underneath: rounding, saturation and the carry in durations.
 */
#include "toolkit/core/layout.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "toolkit/testing/test_widgets.hpp"
#include "toolkit/core/tree.hpp"

namespace toolkit::core {
namespace {

using testing::Box;
using testing::px;

// Measures in post-order, fixes the root's size, then sizes in pre-order, per axis,
// and places: the frame's own pass order.
void run_layout(Node& root, std::optional<LuPair> root_size, const ToolkitContext& tk) {
  // Holds raw pointers into the children vectors, so no node may be added or moved until the last
  // pass is done. Walked backwards, the list reaches every child before its parent, which is what
  // measuring needs.
  std::vector<Node*> pre;
  std::function<void(Node&)> collect = [&](Node& n) {
    pre.push_back(&n);
    for (Node& c : n.children) collect(c);
  };
  collect(root);
  for (int axis = 0; axis < 2; ++axis) {
    for (auto it = pre.rbegin(); it != pre.rend(); ++it) {
      LayoutCtx ctx{tk, (*it)->layout, (*it)->children};
      (*it)->widget->layout_axis(ctx, axis, false);
    }
    // The root has no parent to size it, so the given size replaces the measured one here, after
    // measuring and before the pre-order pass that shares it out among the children. Without a
    // given size the measured result stands.
    if (root_size) root.layout.size[axis] = (*root_size)[axis];
    for (Node* n : pre) {
      LayoutCtx ctx{tk, n->layout, n->children};
      n->widget->layout_axis(ctx, axis, true);
    }
  }
  for (Node* n : pre) {
    LayoutCtx ctx{tk, n->layout, n->children};
    n->widget->place_children(ctx);
  }
  // Runs last because it builds on the relative positions that place_children has just written.
  set_absolute_positions(root, 0, 0);
}

Node box(int pw, int ph, int mw = 0, int mh = 0) { return Node::of<Box>(LuPair{px(pw), px(ph)}, LuPair{px(mw), px(mh)}); }

// A child's expected rectangle in logical units; x and y are relative to the parent.
struct Expect {
  Lu x, y, w, h;
};

TEST(Layout, TableOfContainerCases) {
  ToolkitContext tk;
  tk.spacing = px(8);
  struct Row {
    const char* name;
    std::function<Node()> make;
    std::optional<LuPair> size;
    LuPair root_size;            // expected size of the root after layout
    std::vector<Expect> kids;    // expected child rectangles
  };
  // With 8 pixel gaps the growing child of the first row starts at 40 + 8 + 60 + 8 = 116 and gets
  // 200 - 116 = 84. In the second row 100 - 116 leaves nothing, so it falls back to its minimum of
  // 5 and the row overflows. In the column, the first child's 500 is cut to 300, while the second
  // child's minimum of 400 beats the column width. Grid cells in a width of 100 get (100 - 8) / 2
  // = 46.
  const std::vector<Row> rows = {
      {"row: growing child takes the rest",
       [] { return Node::create(0).with_child(box(40, 10)).with_child(box(60, 10)).with_child(box(0, 10).with_grow(true, false)); },
       LuPair{px(200), px(10)}, {px(200), px(10)},
       {{0, 0, px(40), px(10)}, {px(48), 0, px(60), px(10)}, {px(116), 0, px(84), px(10)}}},
      {"row too narrow: growing child gets its minimum, others overflow",
       [] { return Node::create(0).with_child(box(40, 10)).with_child(box(60, 10)).with_child(box(0, 10, 5, 0).with_grow(true, false)); },
       LuPair{px(100), px(10)}, {px(100), px(10)},
       {{0, 0, px(40), px(10)}, {px(48), 0, px(60), px(10)}, {px(116), 0, px(5), px(10)}}},
      {"two growing children share 101 units by truncation",
       [] {
         Node n = Node::create(0).with_child(box(0, 1).with_grow(true, false)).with_child(box(0, 1).with_grow(true, false));
         // Without a gap the 101 units go to the two children alone: 101 / 2 truncates to 50 each,
         // and the odd unit stays unused at the end.
         static_cast<Flexbox&>(*n.widget).spacing = LengthSpec{0, 0};
         return n;
       },
       LuPair{101, px(1)}, {101, px(1)}, {{0, 0, 50, px(1)}, {50, 0, 50, px(1)}}},
      {"column cross axis: preferred width limited to the column",
       [] { return Node::create(1).with_child(box(500, 10)).with_child(box(500, 10, 400, 0)); },
       LuPair{px(300), px(100)}, {px(300), px(100)},
       {{0, 0, px(300), px(10)}, {0, px(18), px(400), px(10)}}},
      {"empty flexbox has size zero", [] { return Node::create(0); }, std::nullopt, {0, 0}, {}},
      {"grid of 3 columns with 2 children measures 2 columns",
       [] { return Node::create(2, 3).with_child(box(20, 10)).with_child(box(30, 10)); },
       std::nullopt, {px(30 + 8 + 30), px(10)}, {{0, 0, px(30), px(10)}, {px(38), 0, px(30), px(10)}}},
      {"grid keeping its count measures 3 columns",
       [] {
         Node n = Node::create(2, 3).with_child(box(20, 10)).with_child(box(30, 10));
         // The empty third column now counts: 3 * 30 + 2 * 8 = 106 pixels, against 30 + 8 + 30 =
         // 68 in the row above.
         static_cast<Grid&>(*n.widget).keep_count = true;
         return n;
       },
       std::nullopt, {px(30 * 3 + 16), px(10)}, {{0, 0, px(30), px(10)}, {px(38), 0, px(30), px(10)}}},
      {"grid row cells are held to the preferred cell",
       [] { return Node::create(2, 2).with_child(box(20, 10)).with_child(box(20, 10)).with_child(box(20, 10)); },
       LuPair{px(100), px(100)}, {px(100), px(100)},
       {{0, 0, px(46), px(10)}, {px(54), 0, px(46), px(10)}, {0, px(18), px(46), px(10)}}},
      {"default layout: minimum wins, alignment centre and end",
       [] {
         Node a = box(50, 20);
         // Centre on x gives (100 - 50) / 2 = 25, end on y gives 60 - 20 = 40.
         a.layout.align = {1, 2};
         Node b = box(10, 10, 300, 0);
         Node n = Node::of<EmptyWidget>().with_child(std::move(a)).with_child(std::move(b));
         return n;
       },
       LuPair{px(100), px(60)}, {px(100), px(60)},
       {{px(25), px(40), px(50), px(20)}, {0, 0, px(300), px(10)}}},
  };
  for (const auto& r : rows) {
    Node root = r.make();
    run_layout(root, r.size, tk);
    EXPECT_EQ(root.layout.size, r.root_size) << r.name;
    // Stops here on a wrong count, because the loop below indexes both lists together.
    ASSERT_EQ(root.children.size(), r.kids.size()) << r.name;
    for (std::size_t i = 0; i < r.kids.size(); ++i) {
      const auto& l = root.children[i].layout;
      EXPECT_EQ(l.relative, (LuPair{r.kids[i].x, r.kids[i].y})) << r.name << " child " << i;
      EXPECT_EQ(l.size, (LuPair{r.kids[i].w, r.kids[i].h})) << r.name << " child " << i;
    }
  }
}

TEST(Layout, GridOfSevenPlacesChildSixInColumnZeroRowTwo) {
  ToolkitContext tk;
  tk.spacing = px(4);
  Node g = Node::create(2, 3);
  for (int i = 0; i < 7; ++i) g.children.push_back(box(10, 10));
  run_layout(g, std::nullopt, tk);
  // Three cells of 10 and two gaps of 4 make 38 on both axes. Cells start every 14 pixels, so
  // child 6 (row 6 / 3 = 2, column 0) sits at y 28 and child 5 (row 1, column 2) at x 28, y 14.
  EXPECT_EQ(g.layout.size, (LuPair{px(38), px(38)}));
  EXPECT_EQ(g.children[6].layout.relative, (LuPair{0, px(28)}));
  EXPECT_EQ(g.children[5].layout.relative, (LuPair{px(28), px(14)}));
}

TEST(Layout, FlexboxOrderListSkipsOutOfRangeAndRepeats) {
  ToolkitContext tk;
  tk.spacing = 0;
  Node row = Node::create(0);
  for (int w : {10, 20, 30, 40}) row.children.push_back(box(w, 10));
  auto& fb = static_cast<Flexbox&>(*row.widget);
  // Index 9 is out of range and the second 2 is a repeat, which leaves 2 then 0: child 2 at x 0,
  // child 0 after its 30 pixels.
  fb.order = std::make_shared<ChildOrder>(ChildOrder{{9, 2, 2, 0}, false});
  // A position that layout would not produce here, so that an untouched child can be told apart.
  row.children[1].layout.relative = {px(-1), px(-1)};
  run_layout(row, std::nullopt, tk);
  EXPECT_EQ(row.children[2].layout.relative.x, 0);
  EXPECT_EQ(row.children[0].layout.relative.x, px(30));
  // Children the list does not name keep their previous position.
  EXPECT_EQ(row.children[1].layout.relative, (LuPair{px(-1), px(-1)}));
  // Reversed, the list gives 0 then 2, so child 2 now follows child 0's 10 pixels. Placing again
  // is enough because the sizes from the first run still hold.
  fb.reverse = true;
  LayoutCtx ctx{tk, row.layout, row.children};
  fb.place_children(ctx);
  EXPECT_EQ(row.children[0].layout.relative.x, 0);
  EXPECT_EQ(row.children[2].layout.relative.x, px(10));
}

TEST(Units, LogicalArithmetic) {
  EXPECT_EQ(lu_mul(px(3), px(2)), px(6));
  EXPECT_EQ(lu_mul(-1, 1), -1);  // arithmetic shift rounds toward negative infinity
  // 3.5 pixels at 256 units each is 896.
  EXPECT_EQ(lu_div(px(7), px(2)), 896);
  EXPECT_EQ(lu_div(-px(7), px(2)), -896);
  EXPECT_EQ(lu_count(3), 768);
  struct Row { float in; Lu out; };
  // -0.5 / 256 is half a unit below zero and goes down to -1, not to 0. NaN becomes 0, and values
  // beyond the range stop at the nearest limit instead of wrapping.
  const Row rows[] = {{1.5f, 384}, {-0.5f / 256, -1}, {NAN, 0}, {1e12f, INT32_MAX}, {-1e12f, INT32_MIN}};
  for (const auto& r : rows) EXPECT_EQ(lu_from_float(r.in), r.out) << r.in;
}

TEST(Units, DurationOverflowIsFatal) {
  const Duration big{UINT64_MAX, 999'999'999};
  // The nanoseconds add up to 1.2 billion, so one second is carried and 200 million remain.
  EXPECT_EQ((Duration{1, 600'000'000}.checked_add({0, 600'000'000})), (Duration{2, 200'000'000}));
  // One more nanosecond would carry into a seconds field that is already at its maximum.
  EXPECT_DEATH(big.checked_add({0, 1}), "overflow when adding durations");
}

}  // namespace
}  // namespace toolkit::core
