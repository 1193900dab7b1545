#pragma once

// Independent references for the hierarchy's queries, in double precision,
// checked over every triangle of a mesh.

#include "bvh_fixtures.hpp"
#include "mathlib/data/bvh/bvh.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <vector>

namespace mathlib::data::bvh::testing {

// ---------------------------------------------------------------------------
// Independent references in double precision: distance from a point to a
// triangle by projection and edge distances, and the Moeller-Trumbore ray
// test. They decide only where they are clear of the tolerance band.

struct D3 {
  double x, y, z;
};
inline D3 to_d(Vec3 v) { return {v.x, v.y, v.z}; }
inline D3 sub(D3 a, D3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline double dotd(D3 a, D3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline D3 crossd(D3 a, D3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

inline double segment_distance(D3 p, D3 a, D3 b) {
  const D3 ab = sub(b, a);
  const double len2 = dotd(ab, ab);
  double t = len2 > 0 ? dotd(sub(p, a), ab) / len2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  const D3 q{a.x + ab.x * t, a.y + ab.y * t, a.z + ab.z * t};
  const D3 d = sub(p, q);
  return std::sqrt(dotd(d, d));
}

inline double triangle_distance(Vec3 pf, Vec3 af, Vec3 bf, Vec3 cf) {
  const D3 p = to_d(pf), a = to_d(af), b = to_d(bf), c = to_d(cf);
  double best = std::min({segment_distance(p, a, b), segment_distance(p, b, c), segment_distance(p, c, a)});
  const D3 n = crossd(sub(b, a), sub(c, a));
  const double n2 = dotd(n, n);
  if (n2 > 1e-24) {
    // Inside test by the signs of the sub-triangle normals.
    const double s = dotd(sub(p, a), n) / n2;
    const D3 q{p.x - n.x * s, p.y - n.y * s, p.z - n.z * s};
    const bool inside = dotd(crossd(sub(b, a), sub(q, a)), n) >= 0 && dotd(crossd(sub(c, b), sub(q, b)), n) >= 0 &&
                        dotd(crossd(sub(a, c), sub(q, c)), n) >= 0;
    if (inside) best = std::min(best, std::fabs(s) * std::sqrt(n2));
  }
  return best;
}

enum class RayClass { Hit, Miss, Unclear };
struct RayRef {
  RayClass kind;
  double t;
};

inline RayRef moller_trumbore(Vec3 of, Vec3 df, Vec3 af, Vec3 bf, Vec3 cf) {
  const D3 o = to_d(of), d = to_d(df), a = to_d(af), b = to_d(bf), c = to_d(cf);
  const D3 e1 = sub(b, a), e2 = sub(c, a);
  const D3 p = crossd(d, e2);
  const double det = dotd(e1, p);
  const double scale = std::sqrt(dotd(e1, e1) * dotd(e2, e2) * dotd(d, d));
  if (!(std::fabs(det) > 1e-9 * scale)) return {RayClass::Unclear, 0};  // grazing or degenerate
  const D3 s = sub(o, a);
  const double u = dotd(s, p) / det;
  const D3 q = crossd(s, e1);
  const double v = dotd(d, q) / det;
  const double t = dotd(e2, q) / det;
  const double eps = 1e-5;
  if (u < -eps || v < -eps || u + v > 1 + eps || t < -eps) return {RayClass::Miss, t};
  if (u > eps && v > eps && u + v < 1 - eps && t > eps) return {RayClass::Hit, t};
  return {RayClass::Unclear, t};
}

// A triangle with a corner that is not finite is no triangle: whether a
// query reports it is left open.
inline bool is_finite_triangle(const Mesh& m, uint32_t t) {
  for (int k = 0; k < 3; ++k) {
    const Vec3 p = m.corner(t, k);
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
  }
  return true;
}

// Checks a sphere query against the reference over every finite triangle.
inline void expect_sphere_agrees(const Mesh& m, const Bvh& bvh, Vec3 c, float r) {
  const std::vector<uint32_t> got = bvh.query(c, r);
  const std::set<uint32_t> found(got.begin(), got.end());
  ASSERT_EQ(found.size(), got.size()) << "a triangle listed twice";
  const double tol = 1e-4 * std::max(1.0, double(std::fabs(r)));
  for (uint32_t t = 0; t < m.triangle_count(); ++t) {
    if (!is_finite_triangle(m, t)) continue;
    const double d = triangle_distance(c, m.corner(t, 0), m.corner(t, 1), m.corner(t, 2));
    if (d < std::fabs(r) - tol) {
      EXPECT_TRUE(found.count(t)) << "missed triangle " << t << " at " << d;
    }
    if (d > std::fabs(r) + tol) {
      EXPECT_FALSE(found.count(t)) << "extra triangle " << t << " at " << d;
    }
  }
}

// Checks a ray query against the reference over every finite triangle;
// returns whether the ray hit.
inline bool expect_ray_agrees(const Mesh& m, const Bvh& bvh, Vec3 o, Vec3 d) {
  const std::optional<BarycentricRayHit> got = bvh.raycast_barycentric(o, d);
  const std::optional<RayHit> plain = bvh.raycast(o, d);
  EXPECT_EQ(got.has_value(), plain.has_value());
  if (got) {
    EXPECT_EQ(got->triangle, plain->triangle);
    EXPECT_EQ(got->point, plain->point);
  }
  double nearest_hit = std::numeric_limits<double>::infinity();
  double nearest_possible = std::numeric_limits<double>::infinity();
  for (uint32_t t = 0; t < m.triangle_count(); ++t) {
    if (!is_finite_triangle(m, t)) continue;
    const RayRef r = moller_trumbore(o, d, m.corner(t, 0), m.corner(t, 1), m.corner(t, 2));
    if (r.kind == RayClass::Hit) nearest_hit = std::min(nearest_hit, r.t);
    if (r.kind != RayClass::Miss) nearest_possible = std::min(nearest_possible, r.t);
  }
  if (!got) {
    EXPECT_EQ(nearest_hit, std::numeric_limits<double>::infinity()) << "missed a clear hit";
    return false;
  }
  const RayRef mine = moller_trumbore(o, d, m.corner(got->triangle, 0), m.corner(got->triangle, 1),
                                      m.corner(got->triangle, 2));
  EXPECT_NE(mine.kind, RayClass::Miss) << "reported triangle " << got->triangle << " is a clear miss";
  const double tol = 1e-4 * std::max(1.0, double(got->distance));
  EXPECT_LE(got->distance, nearest_hit + tol);
  EXPECT_GE(got->distance, nearest_possible - tol);
  // The hit lies on the ray at its distance and is the weighted corners.
  const Vec3 on_ray = o + d * got->distance;
  const Vec3 weighted = m.corner(got->triangle, 0) * got->weights.x + m.corner(got->triangle, 1) * got->weights.y +
                        m.corner(got->triangle, 2) * got->weights.z;
  EXPECT_NEAR(length(on_ray - got->point), 0.0f, 1e-5f * std::max(1.0f, length(on_ray)));
  EXPECT_NEAR(length(weighted - got->point), 0.0f, 1e-3f * std::max(1.0f, length(on_ray)));
  return true;
}

}  // namespace mathlib::data::bvh::testing
