/*
 * Checks two segment routines against tables of hand-worked cases: clipping a 2D segment to a
 * rectangle, and finding the closest pair of points on two 3D segments. Clipping yields an
 * optional segment, empty when nothing of the input lies in the rectangle. The rows concentrate on
 * degenerate input such as points, parallel lines and contact at a border or corner, where a
 * division by zero or a wrong clamp would show.
 */
#include "mathlib/geometry/segment.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace mathlib::geometry {
namespace {

TEST(SegmentClip, LiangBarsky) {
  struct Row {
    const char* name;
    Vec2 start, end;
    std::optional<Segment2> expected;
  };
  // With the corner at the origin, a size and a far edge are the same number; the check after the
  // table uses Rect{20, 20, 30, 10}, whose right edge is 20 + 30 = 50, to tell them apart.
  const Rect rect{0, 0, 10, 10};
  const Row rows[] = {
      {"inside unchanged", {2, 3}, {7, 8}, Segment2{{2, 3}, {7, 8}}},
      {"crossing is cut at both edges", {-5, 5}, {15, 5}, Segment2{{0, 5}, {10, 5}}},
      {"reversed crossing", {15, 5}, {-5, 5}, Segment2{{10, 5}, {0, 5}}},
      {"diagonal through corners", {-5, -5}, {15, 15}, Segment2{{0, 0}, {10, 10}}},
      {"one end inside", {5, 5}, {5, 20}, Segment2{{5, 5}, {5, 10}}},
      {"on the bottom border kept whole", {0, 0}, {10, 0}, Segment2{{0, 0}, {10, 0}}},
      {"on the right border kept whole", {10, 2}, {10, 8}, Segment2{{10, 2}, {10, 8}}},
      {"touching a corner only", {-5, 5}, {5, -5}, Segment2{{0, 0}, {0, 0}}},
      {"vertical left of the rectangle", {-1, 0}, {-1, 10}, std::nullopt},
      {"vertical inside the x range", {5, -5}, {5, 15}, Segment2{{5, 0}, {5, 10}}},
      {"wholly outside", {11, 0}, {20, 5}, std::nullopt},
      {"passing the corner outside", {-5, 4}, {4, -5}, std::nullopt},
      {"ends before the rectangle", {-10, 5}, {-1, 5}, std::nullopt},
      {"point inside", {3, 3}, {3, 3}, Segment2{{3, 3}, {3, 3}}},
      {"point outside", {-1, 3}, {-1, 3}, std::nullopt},
  };
  // Equality is exact, so direction must survive and ends already inside must come back unchanged.
  // Borders count as inside: (-5, 5) to (5, -5) enters and leaves at t = 0.5 and gives a
  // zero-length segment, while (-5, 4) to (4, -5) would enter at 5/9 after leaving at 4/9 and
  // gives none.
  for (const Row& r : rows) EXPECT_EQ(clip_segment_to_rect(r.start, r.end, rect), r.expected) << r.name;

  // A rectangle that does not start at the origin.
  EXPECT_EQ(clip_segment_to_rect({0, 25}, {100, 25}, Rect{20, 20, 30, 10}), (Segment2{{20, 25}, {50, 25}}));
}

TEST(SegmentClosest, ClosestPoints) {
  struct Row {
    const char* name;
    Vec3 p1, q1, p2, q2;
    Vec3 c1, c2;
  };
  // Parallel segments can have many closest pairs, so the rows fix which one is returned. Starting
  // from the first segment's start, "parallel beyond the start" gets t = (0 - 1) / 2 = -0.5 on the
  // second, clamped to 0; the first point must then move to x = 1 to match.
  const Row rows[] = {
      {"both points", {1, 2, 3}, {1, 2, 3}, {4, 5, 6}, {4, 5, 6}, {1, 2, 3}, {4, 5, 6}},
      {"crossing perpendicular", {-1, 0, 0}, {1, 0, 0}, {0, -1, 1}, {0, 1, 1}, {0, 0, 0}, {0, 0, 1}},
      {"parallel takes the first start", {0, 0, 0}, {2, 0, 0}, {-1, 1, 0}, {1, 1, 0}, {0, 0, 0}, {0, 1, 0}},
      {"parallel beyond the start", {0, 0, 0}, {2, 0, 0}, {1, 1, 0}, {3, 1, 0}, {1, 0, 0}, {1, 1, 0}},
      {"first is a point", {0, 1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}},
      {"second is a point past the end", {-1, 0, 0}, {1, 0, 0}, {3, 1, 0}, {3, 1, 0}, {1, 0, 0}, {3, 1, 0}},
      {"skew, clamped on the first", {0, 0, 0}, {1, 0, 0}, {3, -1, 2}, {3, 1, 2}, {1, 0, 0}, {3, 0, 2}},
      {"second clamped at its end", {0, 0, 0}, {4, 0, 0}, {2, 5, 1}, {2, 3, 1}, {2, 0, 0}, {2, 3, 1}},
      {"second clamped at its start", {0, 0, 0}, {4, 0, 0}, {2, 3, 1}, {2, 5, 1}, {2, 0, 0}, {2, 3, 1}},
  };
  for (const Row& r : rows) {
    ClosestPoints got = closest_points_between_segments(r.p1, r.q1, r.p2, r.q2);
    // Both points are checked, not just their distance, since a wrong pair on parallel segments
    // can be equally far apart.
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(got.on_first[i], r.c1[i], 1e-6f) << r.name;
      EXPECT_NEAR(got.on_second[i], r.c2[i], 1e-6f) << r.name;
    }
  }
}

}  // namespace
}  // namespace mathlib::geometry
