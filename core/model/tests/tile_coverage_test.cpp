/*
 * Checks how a UV footprint becomes a list of tiles, from the integer wrap up to the marks that a
 * display keeps. The first two tests are tables run through wrapped_tile_range and
 * tiles_covering_uv_triangle, where expected lists are compared in order, not as sets. The last
 * test goes through DisplayTileMarks, whose take() hands over the marks and leaves them cleared,
 * so each check sees just what was marked since the previous take().
 */
#include "core/model/tile_coverage.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/model/display_tile_marks.hpp"

namespace core::model {
namespace {

using mathlib::Vec2;

TEST(WrappedTileRange, ReducesIntoTheGridOnceEach) {
  struct Row {
    std::string name;
    std::int32_t first, last, count;
    std::vector<std::int32_t> expected;
  };
  // Results follow the order of first meeting, not ascending order: 3..5 over 4 tiles gives 3, 4
  // mod 4 = 0, 5 mod 4 = 1. Once the range holds count values the order changes to ascending, so
  // -1..2 gives 0, 1, 2, 3 and not 3, 0, 1, 2.
  const Row rows[] = {
      {"inside", 1, 2, 4, {1, 2}},
      {"one before the start wraps to the end", -1, 0, 4, {3, 0}},
      {"across the end", 3, 5, 4, {3, 0, 1}},
      {"a whole period or more lists every tile in order", -1, 2, 4, {0, 1, 2, 3}},
      {"far out", 9, 9, 4, {1}},
      {"empty grid", 0, 3, 0, {}},
  };
  for (const Row& r : rows) EXPECT_EQ(wrapped_tile_range(r.first, r.last, r.count), r.expected) << r.name;
}

TEST(TilesCoveringUvTriangle, TheUvBoundingBoxWrapsLikeARepeatingTexture) {
  struct Row {
    // Printed when a row fails, to tell which case it was.
    std::string name;
    std::array<Vec2, 3> uv;
    std::int32_t width, height, tile;
    // Tile numbers, row x tiles per row + column. In a 512 x 512 texture with 256-texel tiles,
    // column 1 of row 1 is 1 x 2 + 1 = 3.
    std::vector<std::uint64_t> expected;
  };
  // Worked example for 600 texels in tiles of 256, which makes 3 columns: u 0.95 to 1.02 covers
  // texels 570 to 612. Texel 570 is in tile 2, and 612 wraps to 12 in tile 0, hence 2 before 0.
  // For u 0.5 to 1.45 the span is shorter than the side, yet it starts in tile 1 and comes round
  // to tile 1 again, so the ascending list of the whole side is expected.
  const Row rows[] = {
      {"300 x 100 has three tiles; its right end is tile 2", {{{0.9f, 0.1f}, {0.98f, 0.1f}, {0.95f, 0.9f}}}, 300, 100, 128, {2}},
      {"u from -0.2 to 1.3 lists every column once", {{{-0.2f, 0.1f}, {1.3f, 0.1f}, {0.5f, 0.2f}}}, 512, 512, 128,
       {0, 1, 2, 3}},
      {"slightly below 0 touches the last column", {{{-0.01f, 0.1f}, {0.1f, 0.1f}, {0.0f, 0.2f}}}, 512, 512, 128,
       {3, 0}},
      {"rows then columns", {{{0.1f, 0.1f}, {0.6f, 0.1f}, {0.1f, 0.6f}}}, 512, 512, 256, {0, 1, 2, 3}},
      {"tile size below 2 counts as 1", {{{0.0f, 0.0f}, {0.5f, 0.0f}, {0.0f, 0.5f}}}, 2, 2, 0, {0, 1, 2, 3}},
      {"no texels", {{{0, 0}, {1, 0}, {0, 1}}}, 0, 64, 128, {}},
      {"NaN counts as 0", {{{NAN, 0.1f}, {0.1f, 0.1f}, {0.1f, 0.1f}}}, 512, 512, 128, {0}},
      // Sides that are not whole numbers of tiles: the texels wrap, then
      // their tiles are taken.
      {"600 wide, u 1.05 to 1.1: columns 30 to 60, tile 0", {{{1.05f, 0.1f}, {1.1f, 0.1f}, {1.08f, 0.2f}}}, 600, 256,
       256, {0}},
      {"600 wide, u -0.2: columns from 480, tile 1", {{{-0.2f, 0.1f}, {-0.17f, 0.1f}, {-0.18f, 0.2f}}}, 600, 256, 256,
       {1}},
      {"600 wide, across the right edge: the last tile, then the first", {{{0.95f, 0.1f}, {1.02f, 0.1f}, {1.0f, 0.2f}}},
       600, 256, 256, {2, 0}},
      {"300 high, v 1.1 to 1.15: rows 30 to 45, tile row 0", {{{0.1f, 1.1f}, {0.2f, 1.1f}, {0.1f, 1.15f}}}, 256, 300,
       256, {0}},
      {"300 high, v -0.1 to 0.05: both rows, which are all of them, in order",
       {{{0.1f, -0.1f}, {0.2f, -0.1f}, {0.1f, 0.05f}}}, 256, 300, 256, {0, 1}},
      {"600 wide, more than a turn out with all its texels in the last tile",
       {{{-1.08f, 0.1f}, {-1.05f, 0.1f}, {-1.06f, 0.2f}}}, 600, 256, 256, {2}},
      {"a wrapped span that reaches every tile lists them in order", {{{0.5f, 0.1f}, {1.45f, 0.1f}, {1.0f, 0.2f}}},
       600, 256, 256, {0, 1, 2}},
      {"300 x 100 display tiles: u 1.05 to 1.1 is in the first", {{{1.05f, 0.1f}, {1.1f, 0.1f}, {1.08f, 0.9f}}}, 300,
       100, 128, {0}},
  };
  for (const Row& r : rows)
    EXPECT_EQ(tiles_covering_uv_triangle(r.uv, r.width, r.height, r.tile), r.expected) << r.name;
}

TEST(DisplayTileMarks, AUvTriangleMarksTheTilesItTouches) {
  DisplayTileMarks marks;
  marks.resize({300, 100});
  // A resize leaves every tile marked, so these marks are dropped first; otherwise tiles 0 and 1
  // would still be set below.
  marks.take();
  marks.mark_uv_triangle({{{0.9f, 0.1f}, {0.98f, 0.1f}, {0.95f, 0.9f}}});
  // Texels 270 to 294 of 300 lie in the tile that starts at texel 256, which is tile 2.
  const auto bits = marks.take();
  EXPECT_FALSE(bits.get(0));
  EXPECT_FALSE(bits.get(1));
  EXPECT_TRUE(bits.get(2));
  // Past the right edge of a side that is not a whole number of tiles: the
  // texels painted there are columns 15 to 30, in the first tile.
  marks.mark_uv_triangle({{{1.05f, 0.1f}, {1.1f, 0.1f}, {1.08f, 0.9f}}});
  const auto wrapped = marks.take();
  EXPECT_TRUE(wrapped.get(0));
  EXPECT_FALSE(wrapped.get(1));
  EXPECT_FALSE(wrapped.get(2));
  // An empty display marks nothing (and has no bit to mark).
  DisplayTileMarks empty;
  empty.mark_uv_triangle({{{0, 0}, {1, 0}, {0, 1}}});
  EXPECT_EQ(empty.marks().bit_len(), 0u);
}

}  // namespace
}  // namespace core::model
