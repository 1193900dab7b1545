/*
 * Checks text layout by settling a layer of one text node in the harness and comparing the node's
 * size, measurements and glyphs with the results of `layout_text` on the same font. The cases
 * cover wrapping to a column, breaking only at line feeds, and keeping or dropping the cached
 * layout. Each test owns its harness and reads the node only after `settle`, once layout has run.
 */
#include "toolkit/widget/element/text.hpp"

#include <gtest/gtest.h>

#include "toolkit/core/resources/text_layout.hpp"
#include "widget_test_support.hpp"

namespace toolkit::widget {
namespace {

using namespace test;
using core::resources::layout_extent;
using core::resources::layout_text;

const std::string kParagraph =
    "Paint strokes follow the surface of the model and land in the active layer of the texture set.";

// In a column 120 pixels wide a wrapping text is exactly as tall as its lines
// wrapped at 120 pixels; its preferred width stays the unwrapped width and it can
// be squeezed to nothing.
TEST(TextElement, WrappingTextTakesTheHeightOfItsLinesAtTheGivenWidth) {
  // The window supplies the 120 pixel limit, as the node itself sets no width. The node goes to
  // (0, 0), not the helper's default (10, 10), so glyph positions can be read as column positions.
  testing::HarnessOptions options;
  options.window = std::pair{120, 600};
  Harness h(options);
  h.push_layer(single(
      [] {
        TextElement t = TextElement::create(kParagraph);
        t.wrap = true;
        return core::Node::of<TextElement>(std::move(t)).with_id("t");
      },
      0, 0));
  h.settle();
  const auto& font = h.app().resources().fonts()[0];
  const auto wrapped = layout_text(font, kParagraph, true, 120.0);
  // Guards the height checks below: with a single line they would hold even if nothing had
  // wrapped.
  ASSERT_GT(wrapped.lines.size(), 3u);
  const core::Node* n = h.find("t");
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->layout.size.x, px(120));
  EXPECT_EQ(n->layout.size.y, layout_extent(wrapped.height));
  EXPECT_EQ(n->layout.size.y, static_cast<core::Lu>(wrapped.lines.size()) * font.line_height);

  const auto& w = dynamic_cast<const TextElement&>(*n->widget);
  EXPECT_EQ(w.measure_min(h.app().toolkit(), 0), 0);
  EXPECT_EQ(w.measure_preferred(h.app().toolkit(), 0), layout_extent(layout_text(font, kParagraph, false, 0).width));
  // Every glyph lies inside the column.
  const auto [lo, hi] = x_extent(glyphs(h.shapes_of("t")));
  EXPECT_GE(lo, 0);
  EXPECT_LE(hi, 121);
}

TEST(TextElement, WithoutWrappingLinesBreakOnlyAtLineFeeds) {
  Harness h;
  h.push_layer(single([] {
    TextElement t = TextElement::create("first line\nsecond, a longer line");
    t.h_align = 2;
    return core::Node::of<TextElement>(std::move(t)).with_id("t");
  }));
  h.settle();
  const auto& font = h.app().resources().fonts()[0];
  const auto layout = layout_text(font, "first line\nsecond, a longer line", false, 0);
  ASSERT_EQ(layout.lines.size(), 2u);
  const core::Node* n = h.find("t");
  EXPECT_EQ(n->layout.size.x, layout_extent(layout.width));
  EXPECT_EQ(n->layout.size.y, 2 * font.line_height);
  const auto& w = dynamic_cast<const TextElement&>(*n->widget);
  // Without wrapping the text cannot be squeezed, so its minimum equals its preferred width, where
  // the wrapping text reports 0.
  EXPECT_EQ(w.measure_min(h.app().toolkit(), 0), w.measure_preferred(h.app().toolkit(), 0));
  // End alignment inside the block: the short first line ends where the long one does.
  std::vector<draw::Shape> first, second;
  // Layout units are 1/256 pixel, so the division gives the pixel row where the second line
  // begins; glyphs starting above it belong to the first line.
  const int split = n->layout.absolute.y / 256 + font.line_height / 256;
  for (const auto& s : glyphs(h.shapes_of("t"))) (s.y < split ? first : second).push_back(s);
  // Both lines end in the same word, so their last glyphs have the same shape and two pixels are
  // enough for rounding.
  EXPECT_NEAR(x_extent(first).second, x_extent(second).second, 2);
}

TEST(TextElement, ChangingTheTextDiscardsTheCachedLayouts) {
  Harness h;
  // The layer's lambda holds this by reference, so a rebuild reads whatever the string is at that
  // time.
  std::string text = "Albedo";
  h.push_layer(single([&] { return core::Node::of<TextElement>(TextElement::create(text)).with_id("t"); }));
  h.settle();
  // Looks the node up on every call, since a rebuild may have replaced it, and gives null while
  // the cache slot is empty.
  auto layout_of = [&] {
    const auto& slot = dynamic_cast<const TextElement&>(*h.find("t")->widget).cache.slot(0);
    return slot ? slot->layout : nullptr;
  };
  const auto first = layout_of();
  ASSERT_NE(first, nullptr);
  // This commit leaves the string as it was, so the same layout object must come back; only the
  // commit after the assignment may replace it.
  h.app().post(std::make_unique<testing::Named>("commit", true));
  h.settle();
  EXPECT_EQ(layout_of(), first);
  text = "Albedo map";
  h.app().post(std::make_unique<testing::Named>("commit", true));
  h.settle();
  ASSERT_NE(layout_of(), nullptr);
  EXPECT_NE(layout_of(), first);
}

}  // namespace
}  // namespace toolkit::widget
