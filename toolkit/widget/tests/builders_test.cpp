/*
 * Checks the node trees that the builder functions return: ids derived from labels, widget types,
 * styles and grow flags at each level. The trees are read directly after the call, without an
 * application. The labelled row is also pushed into a `Harness` and measured once settled, because
 * its gap and padding show up only in a finished layout.
 */
#include "toolkit/widget/builders.hpp"

#include <gtest/gtest.h>

#include "support/siphash.hpp"
#include "toolkit/core/layout.hpp"
#include "toolkit/widget/element/label.hpp"
#include "toolkit/widget/element/separator.hpp"
#include "toolkit/widget/element/styled_box.hpp"
#include "widget_test_support.hpp"

namespace toolkit::widget {
namespace {

using namespace test;

// Gives typed access to a node's widget, so its fields can be checked in one expression. The node
// keeps ownership, so the reference must not outlive it.
template <class W>
const W& as(const core::Node& n) {
  const W* w = dynamic_cast<const W*>(n.widget.get());
  EXPECT_NE(w, nullptr);
  return *w;
}

// A box of 50 by 20 pixels, with an id by which the tests recognise it in the builder's result.
core::Node control() { return core::Node::of<testing::Box>(core::LuPair{px(50), px(20)}).with_id("control"); }

TEST(Builders, LabelledRowPutsARightAlignedCaptionBeforeItsGrowingControl) {
  const core::Node row = labelled_row("Opacity", control());
  EXPECT_EQ(row.id_hash, support::hash_str_id("Opacity"));
  EXPECT_EQ(row.id_hash, labelled_row("Opacity", control()).id_hash) << "same label, same id";
  EXPECT_TRUE(row.layout.grow[0]);
  EXPECT_EQ(as<core::Flexbox>(row).direction, 0);
  // Ends the test on a wrong count, because the lines below index both children.
  ASSERT_EQ(row.children.size(), 2u);
  const core::Node& box = row.children[0];
  EXPECT_EQ(as<StyledBox>(box).style, (core::StyleSpec{0, 2, {}}));
  EXPECT_EQ(box.layout.grow, (std::array<bool, 2>{true, false}));
  const Label& caption = as<Label>(box.children.at(0));
  EXPECT_EQ(*caption.text, "Opacity");
  EXPECT_EQ(caption.h_align, 2);
  EXPECT_EQ(caption.colour, (core::StyleSpec{3, 1, {}}));
  EXPECT_EQ(caption.font, 1);
  EXPECT_EQ(box.children[0].layout.grow, (std::array<bool, 2>{true, true}));
  EXPECT_EQ(row.children[1].id_hash, support::hash_str_id("control"));
  // `control` asks for no growth itself, so this checks what the builder adds to the node it is
  // given.
  EXPECT_EQ(row.children[1].layout.grow, (std::array<bool, 2>{true, true}));

  // Laid out across the window: the captioned box and the control share the row,
  // a gap apart; the caption sits inside the box's padding.
  Harness h;
  h.push_layer(single([] { return labelled_row("Opacity", control()); }, 0, 0));
  h.settle();
  const core::Node* laid = h.find("Opacity");
  ASSERT_NE(laid, nullptr);
  const core::Lu spacing = h.app().toolkit().spacing;
  const core::Node& box_node = laid->children[0];
  const core::Node& caption_node = box_node.children[0];
  EXPECT_EQ(laid->layout.size.x, px(800));
  // The two boxes and one gap fill the row with nothing left over: with a spacing of 6 pixels they
  // share 794 of the 800.
  EXPECT_EQ(box_node.layout.size.x + spacing + laid->children[1].layout.size.x, px(800));
  // The caption grows to fill its box, so its right edge stops one padding short of the box's. A
  // box ending at 397 with a padding of 6 gives 391.
  EXPECT_EQ(caption_node.layout.absolute.x + caption_node.layout.size.x,
            box_node.layout.absolute.x + box_node.layout.size.x - spacing);
}

// The section's shape depends on its content: without any, its single child is the header itself;
// with some, that child is a column of header, separator and content. The two halves of the test
// check one shape each.
TEST(Builders, SectionWithoutContentHoldsOnlyItsHeader) {
  const core::Node bare = section("Brush", core::Node::create(0).with_id("trailing"));
  EXPECT_EQ(bare.id_hash, support::hash_str_id("Brush"));
  EXPECT_EQ(as<StyledBox>(bare).style, (core::StyleSpec{1, 2, {}}));
  EXPECT_EQ(as<StyledBox>(bare).padding, (core::LengthSpec{0, 384}));
  ASSERT_EQ(bare.children.size(), 1u);
  const core::Node& header = bare.children[0];
  ASSERT_EQ(header.children.size(), 2u);
  EXPECT_EQ(*as<Label>(header.children[0]).text, "Brush");
  EXPECT_EQ(header.children[1].id_hash, support::hash_str_id("trailing"));

  // Here the trailing node is left out instead, so both optional parts are covered by two
  // sections.
  const core::Node full = section("Brush", std::nullopt, core::Node::create(0).with_id("content"));
  ASSERT_EQ(full.children.size(), 1u);
  const core::Node& column = full.children[0];
  EXPECT_EQ(as<core::Flexbox>(column).direction, 1);
  ASSERT_EQ(column.children.size(), 3u) << "header, separator, content";
  EXPECT_EQ(column.children[0].children.size(), 1u) << "a header without a trailing node";
  const Separator& gap = as<Separator>(column.children[1]);
  EXPECT_EQ(gap.colour.style_class, 5);
  EXPECT_EQ(gap.colour.payload, core::BoxStyle{}) << "fully transparent";
  EXPECT_TRUE(gap.extend);
  EXPECT_EQ(column.children[2].id_hash, support::hash_str_id("content"));
}

TEST(Builders, SeparatorsAndPanels) {
  const core::Node line = node::separator();
  const Separator& s = as<Separator>(line);
  EXPECT_TRUE(line.layout.grow[0]);
  EXPECT_EQ(s.direction, 0);
  EXPECT_TRUE(s.extend);
  // `measure_min` is called directly, so a bare context with just a spacing is enough and no
  // window is needed.
  core::ToolkitContext ctx;
  ctx.spacing = px(6);
  EXPECT_EQ(s.measure_min(ctx, 1), px(1)) << "exactly one pixel thick";
  // Along its length the line needs only the spacing; the grow flag checked above is what lets it
  // become longer.
  EXPECT_EQ(s.measure_min(ctx, 0), px(6));

  // The opposite of the line above: it grows downwards and not across. The argument 6 comes back
  // as the second number of its style, and its width is 1 + 6 = 7 pixels.
  const core::Node bar = vertical_separator(6);
  EXPECT_EQ(bar.layout.grow, (std::array<bool, 2>{false, true}));
  EXPECT_EQ(as<Separator>(bar).colour, (core::StyleSpec{4, 6, {}}));
  EXPECT_EQ(as<Separator>(bar).measure_min(ctx, 0), px(7)) << "one pixel plus the spacing";

  const core::Node panel = separated_panel(core::Node::create(0).with_id("inside"));
  EXPECT_EQ(as<StyledBox>(panel).style, (core::StyleSpec{1, 2, {}}));
  // The given node comes second, after the separator, and is made to grow along both axes.
  const core::Node& row = panel.children.at(0);
  EXPECT_EQ(row.layout.grow, (std::array<bool, 2>{true, true}));
  ASSERT_EQ(row.children.size(), 2u);
  EXPECT_EQ(as<Separator>(row.children[0]).colour, (core::StyleSpec{4, 4, {}}));
  EXPECT_EQ(row.children[1].layout.grow, (std::array<bool, 2>{true, true}));

  const core::Node flex = node::flex();
  EXPECT_EQ(as<core::Flexbox>(flex).direction, 1);
  EXPECT_EQ(as<core::Flexbox>(flex).spacing, (core::LengthSpec{0, 512}));

  // The caption grows only vertically and the content only horizontally, unlike `labelled_row`,
  // whose control grows both ways.
  const core::Node col = labelled_column("Size", core::Node::create(0));
  EXPECT_EQ(col.id_hash, support::hash_str_id("Size"));
  EXPECT_EQ(as<core::Flexbox>(col).spacing, (core::LengthSpec{0, 128}));
  EXPECT_EQ(col.children.at(0).layout.grow, (std::array<bool, 2>{false, true}));
  EXPECT_EQ(as<Label>(col.children[0]).font, 1);
  EXPECT_EQ(col.children.at(1).layout.grow, (std::array<bool, 2>{true, false}));
}

}  // namespace
}  // namespace toolkit::widget
