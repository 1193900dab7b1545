#include <bit>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/siphash.hpp"
#include "toolkit/core/resources/text_atlas.hpp"
#include "toolkit/core/resources/text_layout.hpp"
#include "toolkit/core/units.hpp"
#include "toolkit/draw/painter.hpp"
#include "toolkit/draw/text_drawer.hpp"

namespace toolkit::draw {
namespace {

using core::resources::FontFace;
using core::resources::FontSet;
using core::resources::GlyphEntry;
using core::resources::GlyphKey;
using core::resources::layout_text;
using core::resources::TextAtlas;
using core::resources::TextLayout;

const std::shared_ptr<const FontFace>& face() {
  static const std::shared_ptr<const FontFace> f = core::resources::load_interface_face();
  return f;
}

FontSet font14() { return FontSet::create(face(), 14 * 256, 1.0f); }

Painter painter_at(float scale = 1.0f) {
  Painter p(ShapeBuffer{}, scale);
  p.set_current_node(NodeBox{0, 0, 400 * 256, 100 * 256});
  return p;
}

GlyphKey key(std::uint16_t glyph, std::uint32_t phase, float physical) {
  return GlyphKey{reinterpret_cast<std::uintptr_t>(face().get()), glyph * 4u + phase,
                  std::bit_cast<std::uint32_t>(physical)};
}

TEST(Glyphs, QuarterPixelPhases) {
  // Logical x 10.1 px: q = round(40.4) = 40, pixel 10, phase 0; x 10.4 px:
  // q = round(41.6) = 42, pixel 10, phase 2.
  struct Case {
    const char* name;
    std::int32_t x;  // logical units
    std::uint32_t phase;
    std::int32_t pixel_x;
  };
  const Case cases[] = {{"10.1 px", 2586, 0, 10}, {"10.4 px", 2662, 2, 10},
                        {"10.2 px", 2611, 1, 10}, {"10.9 px", 2790, 0, 11}};
  const FontSet font = font14();
  const std::uint16_t l = face()->glyph_for(U'l');
  const TextLayout layout = layout_text(font, "l", false, 0);
  ASSERT_EQ(layout.lines[0].glyphs[0].x, 0.0);
  for (const Case& c : cases) {
    TextAtlas atlas;
    Painter p = painter_at();
    p.glyphs(c.x, 0, layout, 0xFFFFFFFFu, 0, atlas);
    const auto entry = atlas.find(key(l, c.phase, font.physical_scale));
    ASSERT_TRUE(entry) << c.name;
    ASSERT_EQ(p.buffer().shapes.size(), 1u) << c.name;
    const Shape& s = p.buffer().shapes[0];
    EXPECT_EQ(s.x, c.pixel_x + entry->offset_x) << c.name;
    // Baseline at 4157 / 256 = 16.24 px rounds to 16.
    EXPECT_EQ(s.y, 16 + entry->offset_y) << c.name;
    EXPECT_EQ(s.w, entry->width);
    EXPECT_EQ(s.h, entry->height);
    EXPECT_EQ(s.glyph_u, entry->x);
    EXPECT_EQ(s.glyph_v, entry->y);
    EXPECT_EQ(s.type, 3);
    EXPECT_EQ(s.atlas_index, 0);
    EXPECT_EQ(s.color_primary, 0xFFFFFFFFu);
    EXPECT_EQ(s.opacity, 255);
  }
}

TEST(Glyphs, SpaceTakesAnIndexButDrawsNothing) {
  TextAtlas atlas;
  Painter p = painter_at();
  const TextLayout layout = layout_text(font14(), "a b", false, 0);
  ASSERT_EQ(layout.glyph_count, 3u);
  p.set_scope_counter(100);
  p.glyphs(0, 0, layout, 0xFF0000FFu, 0, atlas);
  ASSERT_EQ(p.buffer().shapes.size(), 2u);
  ASSERT_EQ(p.buffer().identities.size(), 2u);
  EXPECT_EQ(p.buffer().identities[0].index, 100u);
  EXPECT_EQ(p.buffer().identities[1].index, 102u);
  // Drawn again in the same scope, the indices follow the first draw.
  p.glyphs(0, 0, layout, 0xFF0000FFu, 0, atlas);
  EXPECT_EQ(p.buffer().identities[2].index, 103u);
  EXPECT_EQ(p.buffer().identities[3].index, 105u);
  // Same glyph, size and scope: same identity hash; another glyph: another hash.
  EXPECT_EQ(p.buffer().identities[0].scope_hash, p.buffer().identities[2].scope_hash);
  EXPECT_NE(p.buffer().identities[0].scope_hash, p.buffer().identities[1].scope_hash);
}

TEST(Glyphs, AlignmentMovesNarrowerLines) {
  // "日日" is 28 px wide, "日" 14 px: centred, the second line moves 7 px right;
  // end-aligned, 14 px.
  const TextLayout layout = layout_text(font14(), "日日\n日", false, 0);
  std::vector<std::int16_t> second_line_x;
  for (std::uint8_t align : {0, 1, 2}) {
    TextAtlas atlas;
    Painter p = painter_at();
    p.glyphs(0, 0, layout, 0xFFFFFFFFu, align, atlas);
    ASSERT_EQ(p.buffer().shapes.size(), 3u);
    EXPECT_EQ(p.buffer().shapes[0].x, p.buffer().shapes[2].x - (align == 0 ? 0 : 7 * align));
    second_line_x.push_back(p.buffer().shapes[2].x);
  }
  EXPECT_EQ(second_line_x[1] - second_line_x[0], 7);
  EXPECT_EQ(second_line_x[2] - second_line_x[0], 14);
}

TEST(Glyphs, ClipCullsLinesAndGlyphsWithAThreePixelMargin) {
  TextAtlas atlas;
  Painter p = painter_at();
  // Clip 30 px wide and one line (20 px) tall at the node's origin.
  ASSERT_TRUE(p.push_clip(core::ClipSpec{0, 0, 30 * 256, 20 * 256}, 0, 0));
  const TextLayout layout = layout_text(font14(), "日日日日\n日日日日\n日日日日", false, 0);
  p.glyphs(0, 0, layout, 0xFFFFFFFFu, 0, atlas);
  // First line only; its third ideograph starts near 29 px, inside 30 + 3; the fourth
  // near 43 px is outside.
  ASSERT_EQ(p.buffer().shapes.size(), 3u);
  EXPECT_EQ(p.buffer().identities[2].index, 2u);
  for (const Shape& s : p.buffer().shapes) EXPECT_EQ(s.clip_bitmask, 1u);
  // Every glyph took an index: the counter moved past all twelve.
  p.pop_clip();
  p.glyphs(0, 0, layout_text(font14(), "日", false, 0), 0xFFFFFFFFu, 0, atlas);
  EXPECT_EQ(p.buffer().identities.back().index, 12u);
}

TEST(Glyphs, ScrolledPastTheClipDrawsNothing) {
  TextAtlas atlas;
  Painter p = painter_at();
  ASSERT_TRUE(p.push_clip(core::ClipSpec{0, 0, 100 * 256, 20 * 256}, 0, 0));
  const TextLayout layout = layout_text(font14(), "日日", false, 0);
  p.glyphs(0, -40 * 256, layout, 0xFFFFFFFFu, 0, atlas);
  // The face's bounding box reaches 1808 units (25 px) above the baseline.
  p.glyphs(0, 40 * 256, layout, 0xFFFFFFFFu, 0, atlas);
  EXPECT_TRUE(p.buffer().shapes.empty());
  EXPECT_EQ(atlas.cached_glyphs(), 0u);  // whole lines are skipped before the cache
}

TEST(GlyphsDeathTest, FatalStates) {
  const TextLayout layout = layout_text(font14(), "a", false, 0);
  EXPECT_DEATH(
      {
        TextAtlas atlas;
        Painter p = painter_at();
        p.leave_scope(0);
        p.glyphs(0, 0, layout, 0, 0, atlas);
      },
      "Missing painter scope");
  EXPECT_DEATH(
      {
        TextAtlas atlas;
        Painter p = painter_at();
        p.set_scope_counter(0xFFFFFFFFu);
        p.glyphs(0, 0, layout, 0, 0, atlas);
      },
      "Too many shapes in one identity scope");
  EXPECT_DEATH(
      {
        TextAtlas atlas;
        TextAtlas::Use first(atlas);
        Painter p = painter_at();
        p.glyphs(0, 0, layout, 0, 0, atlas);
      },
      "text atlas already in use");
}

TEST(Glyphs, DisplayScaleMakesNewEntries) {
  TextAtlas atlas;
  const TextLayout layout = layout_text(font14(), "a", false, 0);
  Painter one = painter_at(1.0f);
  one.glyphs(0, 0, layout, 0, 0, atlas);
  Painter two = painter_at(2.0f);
  two.glyphs(0, 0, layout, 0, 0, atlas);
  EXPECT_EQ(atlas.cached_glyphs(), 2u);
  EXPECT_GT(two.buffer().shapes[0].h, one.buffer().shapes[0].h);
  EXPECT_NE(one.buffer().identities[0].scope_hash, two.buffer().identities[0].scope_hash);
}

TEST(FontTextDrawer, CentresTextAndSeedsIdentities) {
  TextAtlas atlas;
  const std::vector<FontSet> fonts{font14()};
  FontTextDrawer drawer(fonts, atlas);
  Painter p = painter_at();
  p.set_current_node(NodeBox{0, 0, 100 * 256, 40 * 256});
  p.set_text_drawer(&drawer);
  p.text(0, "日", 0x11223344u);
  p.text(1, "日", 0x11223344u);  // no such font: nothing
  ASSERT_EQ(p.buffer().shapes.size(), 1u);
  const auto entry = atlas.find(key(face()->glyph_for(U'日'), 0, 0.014f));
  ASSERT_TRUE(entry);
  // x = (25600 - 3584) >> 1 = 11008 lu = 43 px; y = (10240 - 5189) >> 1 = 2525 lu,
  // baseline 2525 + 4157 = 6682 lu = 26.1 px.
  EXPECT_EQ(p.buffer().shapes[0].x, 43 + entry->offset_x);
  EXPECT_EQ(p.buffer().shapes[0].y, 26 + entry->offset_y);
  EXPECT_EQ(p.buffer().shapes[0].color_primary, 0x11223344u);
  EXPECT_EQ(p.buffer().identities[0].index,
            static_cast<std::uint32_t>(support::hash_str_id("日")));
  // An empty text draws no glyph but still seeds the counter: the next shape of
  // the scope takes the empty text's identity.
  p.text(0, "", 0x11223344u);
  p.rect(0, 0, 256, 256, BoxStyle{});
  ASSERT_EQ(p.buffer().shapes.size(), 2u);
  EXPECT_EQ(p.buffer().identities[1].index, static_cast<std::uint32_t>(support::hash_str_id("")));
}

}  // namespace
}  // namespace toolkit::draw
