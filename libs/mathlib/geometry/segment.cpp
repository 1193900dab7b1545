/*
 * Both functions work with parameters from 0 to 1 along a segment: clipping narrows one interval
 * edge by edge, while the closest-point search solves s, then t, and s again when t leaves its
 * range.
 */
#include "mathlib/geometry/segment.hpp"

#include <algorithm>
#include <cmath>

namespace mathlib::geometry {

std::optional<Segment2> clip_segment_to_rect(Vec2 start, Vec2 end, Rect rect) {
  float dx = end.x - start.x;
  float dy = end.y - start.y;
  float t0 = 0.0f;
  float t1 = 1.0f;
  // Edge i admits the points where p[i] * t <= q[i]. Going from x = -5 to 5 with rect.x = 0, p[0]
  // = -10 and q[0] = -5, so t0 rises to 0.5.
  const float p[4] = {-dx, dx, -dy, dy};
  const float q[4] = {start.x - rect.x, rect.x + rect.width - start.x, start.y - rect.y,
                      rect.y + rect.height - start.y};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0.0f) {
      // Parallel to this edge: outside it means no part can be inside.
      if (q[i] < 0.0f) return std::nullopt;
      continue;
    }
    float r = q[i] / p[i];
    // Strict comparisons keep a segment that only touches the border; a NaN
    // ratio fails every comparison and leaves the bound unchanged.
    if (p[i] < 0.0f) {
      if (r > t1) return std::nullopt;
      if (r > t0) t0 = r;
    } else {
      if (r < t0) return std::nullopt;
      if (r < t1) t1 = r;
    }
  }
  return Segment2{{start.x + t0 * dx, start.y + t0 * dy}, {start.x + t1 * dx, start.y + t1 * dy}};
}

ClosestPoints closest_points_between_segments(Vec3 p1, Vec3 q1, Vec3 p2, Vec3 q2) {
  constexpr float kEpsilon = 1e-8f;
  Vec3 d1 = q1 - p1;
  Vec3 d2 = q2 - p2;
  Vec3 r = p1 - p2;
  float a = dot(d1, d1);
  float e = dot(d2, d2);
  float f = dot(d2, r);
  if (a <= kEpsilon && e <= kEpsilon) return {p1, p2};

  float s = 0.0f;
  float t = 0.0f;
  if (a <= kEpsilon) {
    // The early return leaves e above kEpsilon here, so this division is by a nonzero squared
    // length.
    t = std::clamp(f / e, 0.0f, 1.0f);
  } else {
    float c = dot(d1, r);
    if (e <= kEpsilon) {
      s = std::clamp(-c / a, 0.0f, 1.0f);
    } else {
      float b = dot(d1, d2);
      float denominator = a * e - b * b;
      s = std::fabs(denominator) > kEpsilon ? std::clamp((b * f - c * e) / denominator, 0.0f, 1.0f) : 0.0f;
      t = (b * s + f) / e;
      // Clamping t fixes an end of the second segment, so s must be solved again for that end; the
      // earlier s belonged to the unclamped t.
      if (t < 0.0f) {
        t = 0.0f;
        s = std::clamp(-c / a, 0.0f, 1.0f);
      } else if (t > 1.0f) {
        t = 1.0f;
        s = std::clamp((b - c) / a, 0.0f, 1.0f);
      }
    }
  }
  return {p1 + d1 * s, p2 + d2 * t};
}

}  // namespace mathlib::geometry
