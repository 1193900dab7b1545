/*
 * Checks, without a GPU, what the atlas source reports for a text atlas: the image size, the
 * changed regions, which can be taken once, and the device limits it passes on.
 */
#include "toolkit/draw_gpu/toolkit_atlas_source.hpp"

#include <gtest/gtest.h>

namespace toolkit::draw_gpu {
namespace {

TEST(ToolkitAtlasSource, ReportsTheTextAtlasAndItsPendingShelves) {
  core::resources::TextAtlas text;
  ToolkitAtlasSource source(text);
  const AtlasImage image = source.image(0);
  EXPECT_EQ(image.width, 256u);
  EXPECT_EQ(image.height, 256u);
  EXPECT_EQ(image.texels.size(), 256u * 256u);
  EXPECT_EQ(source.image(1).width, 0u);

  const auto first = text.allocate(10, 6);
  const auto second = text.allocate(5, 6);
  ASSERT_TRUE(first && second);
  // Read before the take, which empties the pending list.
  const std::size_t pending = text.pending().size();
  const std::vector<AtlasRegion> changes = source.take_changes(0);
  EXPECT_EQ(changes.size(), pending);
  // Every allocated rectangle lies inside a reported region.
  auto covered = [&changes](std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) {
    for (const AtlasRegion& r : changes) {
      // Tests containment and not equality, because a region may be larger than the allocation it
      // reports. Edges may touch: a rectangle 10 wide at x = 0 fits a region of width 10.
      if (x >= r.x && y >= r.y && x + w <= r.x + r.width && y + h <= r.y + r.height) return true;
    }
    return false;
  };
  EXPECT_TRUE(covered(first->first, first->second, 10, 6));
  EXPECT_TRUE(covered(second->first, second->second, 5, 6));
  EXPECT_TRUE(text.pending().empty());
  EXPECT_TRUE(source.take_changes(0).empty());

  source.apply_limits(1024, 1u << 30);
  EXPECT_TRUE(text.limits_applied());
  EXPECT_EQ(text.max_side(), 1024u);
}

}  // namespace
}  // namespace toolkit::draw_gpu
