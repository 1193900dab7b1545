#pragma once

#include "mathlib/vec.hpp"

#include <optional>

// Segment clipping and closest points. Single precision; 1e-8 is the
// threshold for degenerate and parallel segments. Pure; any thread.
namespace mathlib::geometry {

/// An axis-aligned rectangle from (x, y) spanning width x height.
struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
};

/// Two end points of a 2D segment.
struct Segment2 {
  Vec2 start;
  Vec2 end;
  friend constexpr bool operator==(Segment2, Segment2) = default;
};

/// The part of the segment `start`-`end` inside `rect` (Liang-Barsky), or none
/// when no part lies in it. A segment on the border is kept.
std::optional<Segment2> clip_segment_to_rect(Vec2 start, Vec2 end, Rect rect);

/// The pair of closest points: `on_first` on p1-q1, `on_second` on p2-q2.
struct ClosestPoints {
  Vec3 on_first;
  Vec3 on_second;
};

/// Closest points of the 3D segments p1-q1 and p2-q2. A segment of length
/// (squared) <= 1e-8 counts as a point; parallel segments take the first
/// segment's start (s = 0).
ClosestPoints closest_points_between_segments(Vec3 p1, Vec3 q1, Vec3 p2, Vec3 q2);

}  // namespace mathlib::geometry
