#include "toolkit/core/resources/text_layout_cache.hpp"

#include <gtest/gtest.h>

namespace toolkit::core::resources {
namespace {

const std::shared_ptr<const FontFace>& face() {
  static const std::shared_ptr<const FontFace> f = load_interface_face();
  return f;
}

FontSet font(int px) { return FontSet::create(face(), px * 256, 1.0f); }

Lu width_of(const FontSet& f, std::string_view text) { return layout_extent(layout_text(f, text, false, 0).width); }

// The layout's glyph count equals that of the text cut to `bytes`.
std::size_t glyphs_of(const FontSet& f, std::string_view text) { return layout_text(f, text, false, 0).glyph_count; }

TEST(TextLayoutCache, CutLineKeepsTheLongestPrefixThatFits) {
  const FontSet f = font(14);
  const std::string text = "Roughness map";
  const Lu whole = width_of(f, text);
  struct Row {
    const char* name;
    Lu width;
    std::size_t expected_bytes;
  };
  const Row rows[] = {
      {"wide enough for all of it", whole, text.size()},
      {"one unit short drops the last letter", whole - 1, text.size() - 1},
      {"exactly the width of the first five letters", width_of(f, "Rough"), 5},
      {"just below the first letter", width_of(f, "R") - 1, 0},
      {"zero", 0, 0},
      {"negative", -256, 0},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(cut_to_width(f, text, r.width), r.expected_bytes) << r.name;
    TextLayoutCache cache;
    const auto cut = cache.layout(f, text, LayoutMode::CutLine, r.width);
    EXPECT_EQ(cut->glyph_count, glyphs_of(f, text.substr(0, r.expected_bytes))) << r.name;
    EXPECT_LE(layout_extent(cut->width), std::max<Lu>(r.width, 0)) << r.name;
  }
  // Only the first line counts, and a cut never splits a character.
  EXPECT_EQ(cut_to_width(f, "ab\ncdef", 1 << 20), 2u);
  const std::string kana = "\xE3\x81\x8B\xE3\x81\xAA";  // two three-byte characters
  EXPECT_EQ(cut_to_width(f, kana, width_of(f, "\xE3\x81\x8B")), 3u);
  EXPECT_EQ(cut_to_width(f, "", 1000), 0u);
}

TEST(TextLayoutCache, SlotsServeTheirModesUntilTheFontChanges) {
  const FontSet f14 = font(14);
  TextLayoutCache cache;
  const std::string text = "Layer opacity and blending";
  const auto line = cache.layout(f14, text, LayoutMode::Line, 0);
  // Mode 2 shares slot A with mode 0: it replaces the line layout, and the line
  // layout is made again afterwards.
  EXPECT_EQ(cache.layout(f14, text, LayoutMode::Line, 999), line) << "the width does not matter for a line";
  const auto wrapped = cache.layout(f14, text, LayoutMode::Wrapped, 60 * 256);
  EXPECT_GT(wrapped->lines.size(), 1u);
  EXPECT_EQ(cache.layout(f14, text, LayoutMode::Wrapped, 60 * 256), wrapped);
  EXPECT_NE(cache.layout(f14, text, LayoutMode::Wrapped, 61 * 256), wrapped) << "another width";
  EXPECT_EQ(cache.layout(f14, text, LayoutMode::Line, 0), line) << "slot A untouched by slot B";

  // Another font record empties both slots.
  const FontSet f16 = font(16);
  const auto bigger = cache.layout(f16, text, LayoutMode::Line, 0);
  EXPECT_NE(bigger, line);
  EXPECT_GT(bigger->width, line->width);
  EXPECT_FALSE(cache.slot(1).has_value());

  // A copy shares the layouts.
  TextLayoutCache copy;
  copy.share_from(cache);
  EXPECT_EQ(copy.layout(f16, text, LayoutMode::Line, 0), bigger);
}

}  // namespace
}  // namespace toolkit::core::resources
