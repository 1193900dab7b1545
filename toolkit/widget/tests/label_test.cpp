#include "toolkit/widget/element/label.hpp"

#include <gtest/gtest.h>

#include "toolkit/core/resources/text_layout.hpp"
#include "widget_test_support.hpp"

namespace toolkit::widget {
namespace {

using namespace test;
using core::resources::layout_extent;
using core::resources::layout_text;

// Glyph shapes of a Latin text: one per letter, none for spaces.
std::size_t inked(std::string_view latin) { return latin.size() - std::count(latin.begin(), latin.end(), ' '); }

TEST(Label, KeepsOnlyTheFirstLine) {
  struct Row { const char* name; std::string_view in; std::string out; };
  const Row rows[] = {
      {"plain", "Open", "Open"},
      {"line feed", "first\nsecond", "first"},
      {"carriage return first", "\rrest", ""},
      {"crlf", "a\r\nb", "a"},
      {"multi-byte text", "d\xC3\xA9j\xC3\xA0\nvu", "d\xC3\xA9j\xC3\xA0"},
      {"empty", "", ""},
  };
  for (const auto& r : rows) EXPECT_EQ(*Label::create(r.in).text, r.out) << r.name;
  const Label l = Label::create("x");
  EXPECT_EQ(l.h_align, 0);
  EXPECT_EQ(l.v_align, 1);
  EXPECT_EQ(l.colour, (core::StyleSpec{3, 2, {}}));
  EXPECT_EQ(l.font, 2);
  EXPECT_FALSE(l.clip_to_width);
  EXPECT_TRUE(l.cache.is_empty());
}

// A label sizes its node to its text in the text style's font, and places the
// glyphs by its alignments inside a larger node.
TEST(Label, MeasuresItsTextAndAlignsItInTheNode) {
  Harness h;
  const std::string text = "Brush size";
  h.push_layer(one_layer([&] {
    std::vector<core::Node> v;
    v.push_back(core::Node::of<Label>(Label::create(text)).with_id("plain"));
    for (std::uint8_t a : {0, 1, 2}) {
      Label l = Label::create(text);
      l.h_align = a;
      l.v_align = a == 1 ? 1 : a == 0 ? 0 : 2;
      v.push_back(sized(core::Node::of<Label>(std::move(l)), 300, 60).with_id("align" + std::to_string(a)));
    }
    return v;
  }, {{0, 0}, {0, 100}, {0, 200}, {0, 300}}));
  h.settle();
  // Text style 2 is font 0 of the list (the theme's second size, 14 px).
  const auto& font = h.app().resources().fonts()[core::Theme::font_index(2)];
  const auto layout = layout_text(font, text, false, 0);
  const core::Node* plain = h.find("plain");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->layout.size.x, layout_extent(layout.width));
  EXPECT_EQ(plain->layout.size.y, layout_extent(layout.height));
  EXPECT_EQ(plain->layout.size.y, font.line_height);

  // Alignment moves the whole text by the free room (halved for centring).
  const auto start = x_extent(glyphs(h.shapes_of("align0")));
  const auto centre = x_extent(glyphs(h.shapes_of("align1")));
  const auto end = x_extent(glyphs(h.shapes_of("align2")));
  const double free = 300.0 - layout.width;
  EXPECT_NEAR(centre.first - start.first, free / 2, 1.0);
  EXPECT_NEAR(end.first - start.first, free, 1.0);
  EXPECT_EQ(glyphs(h.shapes_of("align0")).size(), inked(text));
  // Vertically: top, centre and bottom of the 60 px node.
  const int line = font.line_height / 256;
  auto top_of = [&](const char* id) {
    int t = 1 << 30;
    for (const auto& s : glyphs(h.shapes_of(id))) t = std::min<int>(t, s.y);
    return t - h.find(id)->layout.absolute.y / 256;
  };
  EXPECT_NEAR(top_of("align1") - top_of("align0"), (60 - line) / 2.0, 1.0);
  EXPECT_NEAR(top_of("align2") - top_of("align0"), 60 - line, 1.0);
}

TEST(Label, ClippedLabelDrawsTheLongestPrefixThatFits) {
  Harness h;
  const std::string text = "Export all textures";
  const auto& font = h.app().resources().fonts()[0];
  const core::Lu whole = layout_extent(layout_text(font, text, false, 0).width);
  h.push_layer(one_layer([&] {
    std::vector<core::Node> v;
    for (int w : {60, 1000}) {
      Label l = Label::create(text);
      l.clip_to_width = true;
      v.push_back(sized(core::Node::of<Label>(std::move(l)), w, 20).with_id("clip" + std::to_string(w)));
    }
    return v;
  }, {{0, 0}, {0, 40}}));
  h.settle();
  const Label& narrow = dynamic_cast<const Label&>(*h.find("clip60")->widget);
  EXPECT_EQ(narrow.measure_min(h.app().toolkit(), 0), 0) << "a clipped label asks for no width";
  EXPECT_EQ(narrow.measure_min(h.app().toolkit(), 1), font.line_height);
  // The longest prefix that fits in 60 px, cut at a character, no ellipsis.
  std::size_t fits = 0;
  for (std::size_t n = 1; n <= text.size(); ++n) {
    if (layout_extent(layout_text(font, text.substr(0, n), false, 0).width) <= px(60)) fits = n;
  }
  ASSERT_GT(fits, 0u);
  ASSERT_LT(fits, text.size());
  const auto drawn = glyphs(h.shapes_of("clip60"));
  EXPECT_EQ(drawn.size(), inked(text.substr(0, fits)));
  const auto [lo, hi] = x_extent(drawn);
  EXPECT_GE(lo, 0);
  EXPECT_LE(hi, 61);
  ASSERT_GT(px(1000), whole);
  EXPECT_EQ(glyphs(h.shapes_of("clip1000")).size(), inked(text))
      << "a node at least as wide shows all of the text";
}

TEST(Label, WithoutItsFontMeasuresZeroAndDrawsNothing) {
  testing::HarnessOptions options;
  options.text = false;
  Harness h(options);
  h.push_layer(single([] { return core::Node::of<Label>(Label::create("Opacity")).with_id("l"); }));
  h.settle();
  const core::Node* n = h.find("l");
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->layout.size, (core::LuPair{0, 0}));
  EXPECT_TRUE(h.shapes_of("l").empty());
}

// The next frame's label takes the previous label's layouts when its text is the
// same and lays nothing out; another text starts afresh; another font (a new
// text size in the theme) makes the layouts again.
TEST(Label, SuccessorWithTheSameTextTakesTheLayouts) {
  Harness h;
  std::string text = "Metalness";
  h.push_layer(single([&] { return core::Node::of<Label>(Label::create(text)).with_id("l"); }));
  h.settle();
  auto layout_of = [&] {
    const auto& slot = dynamic_cast<const Label&>(*h.find("l")->widget).cache.slot(0);
    return slot ? slot->layout : nullptr;
  };
  const auto first = layout_of();
  ASSERT_NE(first, nullptr);
  auto rebuild = [&] {
    h.app().post(std::make_unique<testing::Named>("commit", true));
    h.settle();
  };
  rebuild();
  EXPECT_EQ(layout_of(), first) << "taken over, not laid out again";
  text = "Roughness";
  rebuild();
  ASSERT_NE(layout_of(), nullptr);
  EXPECT_NE(layout_of(), first);
  EXPECT_EQ(layout_of()->glyph_count, 9u);

  const auto before = layout_of();
  auto theme = std::make_shared<core::Theme>(core::Theme::dark());
  theme->sizes = {12, 20, 16, 24};
  h.state().theme_override = theme;
  h.app().resources().set_theme(theme);
  h.app().resources().load_interface_text();
  rebuild();
  ASSERT_NE(layout_of(), nullptr);
  EXPECT_NE(layout_of(), before);
  EXPECT_GT(layout_of()->width, before->width) << "made with the new 20 px font";
}

}  // namespace
}  // namespace toolkit::widget
