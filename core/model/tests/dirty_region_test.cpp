#include "core/model/dirty_region.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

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
      {"half overlap is not enough: the rest is listed",
       {{0, 0, 10, 10}, {5, 0, 10, 10}},
       {{0, 0, 10, 10}, {10, 0, 5, 10}}},
      {"sixty percent merges", {{0, 0, 10, 10}, {4, 0, 10, 10}}, {{0, 0, 14, 10}}},
      {"small inside large", {{0, 0, 100, 100}, {10, 10, 2, 2}}, {{0, 0, 100, 100}}},
      {"large over small", {{10, 10, 2, 2}, {0, 0, 100, 100}}, {{0, 0, 100, 100}}},
      {"touching edges never merge", {{0, 0, 10, 10}, {10, 0, 10, 10}}, {{0, 0, 10, 10}, {10, 0, 10, 10}}},
      {"a corner overlap lists the rest below and beside",
       {{0, 0, 10, 10}, {6, 6, 10, 10}},
       {{0, 0, 10, 10}, {6, 10, 10, 6}, {10, 6, 6, 4}}},
      {"a bar across a square lists the two ends",
       {{10, 10, 10, 10}, {0, 14, 30, 2}},
       {{10, 10, 10, 10}, {0, 14, 10, 2}, {20, 14, 10, 2}}},
      {"only the first qualifying grows; what it covers leaves the others",
       {{0, 0, 10, 10}, {20, 0, 10, 10}, {0, 0, 30, 10}},
       {{0, 0, 30, 10}}},
      {"a grown rectangle is not compared again",
       {{0, 0, 10, 10}, {12, 0, 10, 10}, {4, 0, 10, 10}},
       {{0, 0, 14, 10}, {14, 0, 8, 10}}},
  };
  for (const Row& row : rows) {
    DirtyRegion region;
    for (IRect r : row.added) region.add_rect(r);
    EXPECT_EQ(region.rects, row.listed) << row.name;
  }
}

// The display composes every listed rectangle: each pixel that was added is
// listed exactly once, and nothing lies outside the box of what was added.
// Where no rectangle overlaps a listed one by more than half (no merge), the
// list covers exactly the added pixels.
TEST(DirtyRegion, ListsEveryAddedPixelOnce) {
  constexpr int kLo = -8, kHi = 72, kSide = kHi - kLo;
  struct Sequence {
    std::vector<IRect> added;
    bool merges;  // some rectangle overlaps a listed one by more than half
  };
  std::vector<Sequence> sequences = {
      {{{0, 0, 10, 10}, {5, 0, 10, 10}, {5, 5, 10, 10}, {-3, 7, 6, 20}}, false},
      {{{0, 0, 40, 4}, {0, 0, 4, 40}, {36, 0, 4, 40}, {0, 36, 40, 4}, {2, 2, 36, 36}}, true},
      {{{10, 10, 10, 10}, {0, 14, 30, 2}, {14, 0, 2, 30}}, false},
      {{{0, 0, 64, 64}, {10, 10, 5, 5}, {60, 60, 10, 10}}, true},
  };
  // Dabs along strokes and scattered rectangles, from a fixed generator.
  std::uint32_t seed = 12345;
  auto next = [&](int n) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(n));
  };
  for (int s = 0; s < 40; ++s) {
    Sequence q{{}, true};
    const int count = 2 + next(60);
    for (int k = 0; k < count; ++k) q.added.push_back({next(kSide) + kLo - 4, next(kSide) + kLo - 4, 1 + next(24), 1 + next(24)});
    sequences.push_back(std::move(q));
  }
  for (std::size_t n = 0; n < sequences.size(); ++n) {
    const Sequence& q = sequences[n];
    DirtyRegion region;
    std::vector<int> added(kSide * kSide, 0), listed(kSide * kSide, 0);
    int bx0 = kHi, by0 = kHi, bx1 = kLo, by1 = kLo;
    auto paint = [&](IRect r, std::vector<int>& grid) {
      for (int y = std::max(r.y, kLo); y < std::min(r.y + r.h, kHi); ++y)
        for (int x = std::max(r.x, kLo); x < std::min(r.x + r.w, kHi); ++x) ++grid[(y - kLo) * kSide + (x - kLo)];
    };
    for (IRect r : q.added) {
      region.add_rect(r);
      paint(r, added);
      bx0 = std::min(bx0, r.x), by0 = std::min(by0, r.y);
      bx1 = std::max(bx1, r.x + r.w), by1 = std::max(by1, r.y + r.h);
    }
    ASSERT_LE(region.rects.size(), DirtyRegion::kMaxRects) << n;
    for (IRect r : region.rects) {
      ASSERT_GT(r.w, 0) << n;
      ASSERT_GT(r.h, 0) << n;
      paint(r, listed);
    }
    for (int y = kLo; y < kHi; ++y)
      for (int x = kLo; x < kHi; ++x) {
        const int i = (y - kLo) * kSide + (x - kLo);
        ASSERT_LE(listed[i], 1) << "sequence " << n << " lists pixel " << x << "," << y << " twice";
        if (added[i] > 0) {
          ASSERT_EQ(listed[i], 1) << "sequence " << n << " lost pixel " << x << "," << y;
        }
        if (listed[i] > 0) {
          ASSERT_TRUE(x >= bx0 && x < bx1 && y >= by0 && y < by1) << n << ": " << x << "," << y;
        }
        if (!q.merges) {
          ASSERT_EQ(listed[i], added[i] > 0 ? 1 : 0) << "sequence " << n << " at " << x << "," << y;
        }
      }
  }
}

// The pieces cover every pixel of the given rectangles exactly once and no
// other pixel; the first rectangle comes out whole, and nothing merges.
TEST(DisjointUnion, CoversEveryPixelOfTheRectanglesOnce) {
  constexpr int kLo = -8, kHi = 72, kSide = kHi - kLo;
  std::vector<std::vector<IRect>> sets = {
      {},
      {{0, 0, 0, 5}, {3, 3, -2, 4}},
      {{0, 0, 10, 10}, {0, 0, 10, 10}},
      {{0, 0, 10, 10}, {6, 6, 10, 10}},
      {{10, 10, 10, 10}, {0, 14, 30, 2}, {14, 0, 2, 30}},
      {{2, 2, 4, 4}, {0, 0, 64, 64}},
  };
  std::uint32_t seed = 777;
  auto next = [&](int n) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(n));
  };
  for (int s = 0; s < 30; ++s) {
    std::vector<IRect> set;
    for (int k = 0, count = 1 + next(8); k < count; ++k)
      set.push_back({next(kSide) + kLo - 4, next(kSide) + kLo - 4, 1 + next(30), 1 + next(30)});
    sets.push_back(std::move(set));
  }
  for (std::size_t n = 0; n < sets.size(); ++n) {
    const std::vector<IRect> pieces = disjoint_union(sets[n]);
    std::vector<int> given(kSide * kSide, 0), covered(kSide * kSide, 0);
    auto paint = [&](IRect r, std::vector<int>& grid) {
      for (int y = std::max(r.y, kLo); y < std::min(r.y + r.h, kHi); ++y)
        for (int x = std::max(r.x, kLo); x < std::min(r.x + r.w, kHi); ++x) ++grid[(y - kLo) * kSide + (x - kLo)];
    };
    for (const IRect r : sets[n])
      if (r.w > 0 && r.h > 0) paint(r, given);
    for (const IRect r : pieces) {
      ASSERT_GT(r.w, 0) << n;
      ASSERT_GT(r.h, 0) << n;
      paint(r, covered);
    }
    for (int i = 0; i < kSide * kSide; ++i)
      ASSERT_EQ(covered[i], given[i] > 0 ? 1 : 0) << "set " << n << " at " << i % kSide + kLo << "," << i / kSide + kLo;
    const auto first = std::find_if(sets[n].begin(), sets[n].end(), [](IRect r) { return r.w > 0 && r.h > 0; });
    if (first != sets[n].end()) {
      ASSERT_FALSE(pieces.empty()) << n;
      EXPECT_EQ(pieces.front(), *first) << n;
    } else {
      EXPECT_TRUE(pieces.empty()) << n;
    }
  }
}

TEST(DirtyRegion, HugeRectanglesNeverOverflow) {
  DirtyRegion region;
  region.add_rect({0, 0, 65536, 65536});  // an area past 32 bits
  region.add_rect({0, 0, 65536, 65536});
  EXPECT_EQ(region.rects, (std::vector<IRect>{{0, 0, 65536, 65536}}));
  region.add_rect({2147483000, 0, 2000, 10});  // wholly past any display: nothing
  EXPECT_EQ(region.rects.size(), 1u);
  region.add_rect({INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX});  // kept to the part a display could have
  ASSERT_EQ(region.rects.size(), 2u);
  EXPECT_EQ(region.rects[1], (IRect{-(1 << 30), -(1 << 30), (1 << 30) - 1, (1 << 30) - 1}));
  // Over both: the first grows past 2^30 pixels wide, the second keeps
  // what lies outside it.
  region.add_rect({-10, -10, INT32_MAX, INT32_MAX});
  constexpr std::int32_t k = 1 << 30;
  EXPECT_EQ(region.rects, (std::vector<IRect>{{-10, -10, k + 10, k + 10}, {-k, -k, k - 1, k - 10}, {-k, -10, k - 10, 9}}));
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
