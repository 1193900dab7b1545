/*
 * Checks which fonts and atlases are built from three pixel sizes and a display scale, which
 * rectangles each atlas reports as changed, and what a scale change discards. Taking changes also
 * clears them, so the order of lookups and takes matters within a test.
 */
#include <gtest/gtest.h>

#include "toolkit/core/resources/text_resources.hpp"

namespace toolkit::core::resources {
namespace {

TEST(TextResources, BuildsFontsAtlasesAndReportsChanges) {
  const std::uint8_t sizes[3] = {12, 14, 18};
  TextResources r = TextResources::create(sizes, 1.0f);
  ASSERT_EQ(r.fonts().size(), 3u);
  EXPECT_EQ(r.fonts()[0].size, 14 * 256);
  ASSERT_EQ(r.atlas_count(), 4u);
  EXPECT_EQ(r.image(0).width, 256u);
  EXPECT_EQ(r.image(2).width, 2040u);
  EXPECT_EQ(r.image(2).height, 48u);
  EXPECT_EQ(r.image(2).texels.size(), 2040u * 48u);
  // The missing-glyph box and each atlas's fallback cell await their first upload.
  EXPECT_EQ(r.take_changes(0), (std::vector<AtlasRect>{{0, 0, 8, 12}}));
  EXPECT_TRUE(r.take_changes(0).empty());
  EXPECT_EQ(r.take_changes(3), (std::vector<AtlasRect>{{0, 0, 32, 32}}));
  r.glyph_atlases()[0].lookup("app::new");
  // Glyph atlas 0 is atlas 1 in this numbering. Both cells are pending because nothing was taken
  // from it before the lookup.
  EXPECT_EQ(r.take_changes(1), (std::vector<AtlasRect>{{0, 0, 16, 16}, {16, 0, 16, 16}}));
}

TEST(TextResources, DisplayScaleRebuildsFontsAndIconAtlases) {
  const std::uint8_t sizes[3] = {12, 14, 18};
  TextResources r = TextResources::create(sizes, 1.0f);
  r.glyph_atlases()[0].lookup("app::new");
  const FontSet before = r.fonts()[1];
  EXPECT_FALSE(r.set_display_scale(1.0f));
  // An equal scale keeps the looked-up icon beside the fallback cell.
  EXPECT_EQ(r.glyph_atlases()[0].cells().size(), 2u);
  EXPECT_TRUE(r.set_display_scale(1.5f));
  EXPECT_EQ(r.fonts()[1].size, before.size);
  EXPECT_EQ(r.fonts()[1].face, before.face);
  EXPECT_EQ(r.fonts()[1].display_scale, 1.5f);
  // Cells grow with the scale: 16 * 1.5 = 24 and 32 * 1.5 = 48.
  EXPECT_EQ(r.glyph_atlases()[0].glyph_size(), 24);
  EXPECT_EQ(r.glyph_atlases()[2].glyph_size(), 48);
  EXPECT_EQ(r.glyph_atlases()[0].cells().size(), 1u);  // rendered again lazily
}

}  // namespace
}  // namespace toolkit::core::resources
