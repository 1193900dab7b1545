#include "core/model/dirty_region.hpp"

#include <gtest/gtest.h>

#include "core/model/display_tile_marks.hpp"

namespace core::model {
namespace {

TEST(DirtyRegion, MergesIntoTheFirstRectangleThatOverlapsEnough) {
  struct Row {
    const char* name;
    std::vector<IRect> added;
    std::vector<IRect> listed;
  };
  const Row rows[] = {
      {"zero width", {{0, 0, 0, 10}}, {}},
      {"negative width", {{5, 5, -3, 4}}, {}},
      {"same rectangle twice", {{0, 0, 10, 10}, {0, 0, 10, 10}}, {{0, 0, 10, 10}}},
      {"half overlap is not enough", {{0, 0, 10, 10}, {5, 0, 10, 10}}, {{0, 0, 10, 10}, {5, 0, 10, 10}}},
      {"sixty percent merges", {{0, 0, 10, 10}, {4, 0, 10, 10}}, {{0, 0, 14, 10}}},
      {"small inside large", {{0, 0, 100, 100}, {10, 10, 2, 2}}, {{0, 0, 100, 100}}},
      {"large over small", {{10, 10, 2, 2}, {0, 0, 100, 100}}, {{0, 0, 100, 100}}},
      {"touching edges never merge", {{0, 0, 10, 10}, {10, 0, 10, 10}}, {{0, 0, 10, 10}, {10, 0, 10, 10}}},
      {"only the first qualifying grows",
       {{0, 0, 10, 10}, {20, 0, 10, 10}, {0, 0, 30, 10}},
       {{0, 0, 30, 10}, {20, 0, 10, 10}}},
      {"a grown rectangle is not compared again",
       {{0, 0, 10, 10}, {12, 0, 10, 10}, {4, 0, 10, 10}},
       {{0, 0, 14, 10}, {12, 0, 10, 10}}},
  };
  for (const Row& row : rows) {
    DirtyRegion region;
    for (IRect r : row.added) region.add_rect(r);
    EXPECT_EQ(region.rects, row.listed) << row.name;
  }
}

TEST(DirtyRegion, HugeRectanglesWrapLikeTheDisplaysIntegersWithoutFailing) {
  DirtyRegion region;
  region.add_rect({0, 0, 65536, 65536});  // the 32-bit area wraps to 0: appended as is
  region.add_rect({0, 0, 65536, 65536});
  EXPECT_EQ(region.rects.size(), 2u);
  region.add_rect({2147483000, 0, 2000, 10});  // right edge wraps
  EXPECT_EQ(region.rects.size(), 3u);
}

TEST(DisplayTileMarks, MarkAllFillsWordsAndMasksTheTail) {
  DisplayTileMarks marks;
  marks.resize({70 * 128, 1});  // 70 tiles in one row
  marks.take();
  EXPECT_EQ(marks.marks().words()[0], 0u);
  marks.mark_all();
  mathlib::data::BitVec bits = marks.marks();
  ASSERT_EQ(bits.bit_len(), 70u);
  EXPECT_EQ(bits.words()[0], 0xFFFFFFFFu);
  EXPECT_EQ(bits.words()[1], 0xFFFFFFFFu);
  EXPECT_EQ(bits.words()[2], 0x3Fu);

  DisplayTileMarks empty;  // no display: nothing to mark
  empty.mark_all();
  EXPECT_EQ(empty.marks().bit_len(), 0u);
}

TEST(DisplayTileMarks, TilesAreNumberedRowByRow) {
  DisplayTileMarks marks;
  marks.resize({300, 200});  // 3 x 2 tiles, the last column and row clipped
  EXPECT_EQ(marks.tile_grid(), (mathlib::IVec2{3, 2}));
  EXPECT_EQ(marks.take().bit_len(), 6u);  // a new display is all out of date
  marks.mark(2);  // right third of the top row
  marks.mark(3);  // left of the second row
  mathlib::data::BitVec taken = marks.take();
  EXPECT_EQ(taken.words()[0], 0b1100u);
  EXPECT_EQ(marks.marks().words()[0], 0u);
}

TEST(DisplayTileMarksDeathTest, MarkingPastTheLastTileIsABrokenInvariant) {
  DisplayTileMarks marks;
  marks.resize({128, 128});
  EXPECT_DEATH(marks.mark(1), "Index out of bounds");
}

}  // namespace
}  // namespace core::model
