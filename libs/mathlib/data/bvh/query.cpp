#include "mathlib/data/bvh/bvh.hpp"
#include "mathlib/data/bvh/traversal_stack.hpp"

#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>

// Sections:
//   - sphere query (closest point on a triangle, Ericson's Voronoi regions)
//   - ray query (watertight ray-triangle test of Woop, Benthin and Wald, slab
//     test for the boxes)
//
// Both walk the tree depth first from a TraversalStack: pop the newest index,
// test the node, on a leaf test its triangles, on an inner node push `first`
// then `first + 1` (so the second child is visited first). The mesh arrays
// were checked against the tree when it was built, so the walks read them
// without further checks.
namespace mathlib::data::bvh {
namespace {

// ---------------------------------------------------------------------------
// Sphere query

// Clamps c into [lo, hi]. A NaN bound leaves c where it is, so a box with
// non-finite bounds is visited and its triangles decide.
inline float clamp_to(float c, float lo, float hi) { return c < lo ? lo : (c > hi ? hi : c); }

inline bool sphere_meets_box(Vec3 c, float r2, const Aabb& b) {
  const float dx = c.x - clamp_to(c.x, b.min.x, b.max.x);
  const float dy = c.y - clamp_to(c.y, b.min.y, b.max.y);
  const float dz = c.z - clamp_to(c.z, b.min.z, b.max.z);
  return dx * dx + dy * dy + dz * dz <= r2;
}

Vec3 closest_point_on_triangle(Vec3 p, Vec3 a, Vec3 b, Vec3 c) {
  const Vec3 ab = b - a;
  const Vec3 ac = c - a;
  const Vec3 ap = p - a;
  const float d1 = dot(ab, ap);
  const float d2 = dot(ac, ap);
  if (d1 <= 0.0f && d2 <= 0.0f) return a;

  const Vec3 bp = p - b;
  const float d3 = dot(ab, bp);
  const float d4 = dot(ac, bp);
  if (d3 >= 0.0f && d4 <= d3) return b;

  const float vc = d1 * d4 - d3 * d2;
  if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f) return a + ab * (d1 / (d1 - d3));

  const Vec3 cp = p - c;
  const float d5 = dot(ab, cp);
  const float d6 = dot(ac, cp);
  if (d6 >= 0.0f && d5 <= d6) return c;

  const float vb = d5 * d2 - d1 * d6;
  if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f) return a + ac * (d2 / (d2 - d6));

  const float va = d3 * d6 - d5 * d4;
  if (va <= 0.0f && d4 - d3 >= 0.0f && d5 - d6 >= 0.0f)
    return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));

  const float k = 1.0f / (va + vb + vc);
  return a + ab * (vb * k) + ac * (vc * k);
}

// ---------------------------------------------------------------------------
// Ray query

// Minimum and maximum that ignore a NaN operand (the other is taken).
inline float min_ignoring_nan(float a, float b) { return (a < b || b != b) ? a : b; }
inline float max_ignoring_nan(float a, float b) { return (a > b || b != b) ? a : b; }

struct RaySetup {
  Vec3 origin;
  Vec3 direction;
  Vec3 inv;
  int kx = 0, ky = 1, kz = 2;
  float sx = 0, sy = 0, sz = 0;
};

RaySetup set_up_ray(Vec3 o, Vec3 d) {
  RaySetup s;
  s.origin = o;
  s.direction = d;
  s.inv = {1.0f / d.x, 1.0f / d.y, 1.0f / d.z};
  const float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
  // The dominant axis; ties go to z, then y.
  s.kz = (ax > ay && ax > az) ? 0 : (ay > az ? 1 : 2);
  s.kx = (s.kz + 1) % 3;
  s.ky = (s.kx + 1) % 3;
  if (d[s.kz] < 0.0f) std::swap(s.kx, s.ky);
  s.sz = 1.0f / d[s.kz];
  s.sx = d[s.kx] * s.sz;
  s.sy = d[s.ky] * s.sz;
  return s;
}

inline bool ray_meets_box(const RaySetup& s, const Aabb& b, float best) {
  float tnear = -std::numeric_limits<float>::quiet_NaN();
  float tfar = std::numeric_limits<float>::quiet_NaN();
  for (int a = 0; a < 3; ++a) {
    const float t1 = (b.min[a] - s.origin[a]) * s.inv[a];
    const float t2 = (b.max[a] - s.origin[a]) * s.inv[a];
    tnear = max_ignoring_nan(tnear, min_ignoring_nan(t1, t2));
    tfar = min_ignoring_nan(tfar, max_ignoring_nan(t1, t2));
  }
  return tnear < best && tfar >= max_ignoring_nan(tnear, 0.0f);
}

struct TriangleHit {
  float t;
  float u, v, w, det;
};

// Returns true and fills `hit` when the ray meets the triangle at 0 < t < best.
inline bool ray_meets_triangle(const RaySetup& s, Vec3 a, Vec3 b, Vec3 c, float best, TriangleHit& hit) {
  const Vec3 A = a - s.origin;
  const Vec3 B = b - s.origin;
  const Vec3 C = c - s.origin;
  const float Ax = A[s.kx] - s.sx * A[s.kz];
  const float Ay = A[s.ky] - s.sy * A[s.kz];
  const float Bx = B[s.kx] - s.sx * B[s.kz];
  const float By = B[s.ky] - s.sy * B[s.kz];
  const float Cx = C[s.kx] - s.sx * C[s.kz];
  const float Cy = C[s.ky] - s.sy * C[s.kz];
  const float U = Cx * By - Cy * Bx;
  const float V = Ax * Cy - Ay * Cx;
  const float W = Bx * Ay - By * Ax;
  // Mixed signs miss; a zero never decides.
  if ((U < 0.0f || V < 0.0f || W < 0.0f) && (U > 0.0f || V > 0.0f || W > 0.0f)) return false;
  const float det = U + V + W;
  if (det == 0.0f) return false;
  const float T = U * (s.sz * A[s.kz]) + V * (s.sz * B[s.kz]) + W * (s.sz * C[s.kz]);
  const float t = T / det;
  if (!(t < best && t > 0.0f)) return false;
  hit = {t, U, V, W, det};
  return true;
}

}  // namespace

std::vector<uint32_t> Bvh::query(Vec3 center, float radius) const {
  std::vector<uint32_t> out;
  const std::vector<BvhNode>& nodes = *nodes_;
  if (nodes.empty()) return out;
  const std::vector<uint32_t>& refs = *references_;
  const std::vector<uint32_t>& idx = *indices_;
  const std::vector<Vec3>& pos = *positions_;
  const float r2 = radius * radius;

  TraversalStack stack;
  stack.push(0);
  while (!stack.is_empty()) {
    const BvhNode& node = nodes[stack.pop()];
    if (!sphere_meets_box(center, r2, node.bounds)) continue;
    if (node.count == 0) {
      stack.push(node.first);
      stack.push(node.first + 1);
      continue;
    }
    for (uint32_t k = node.first; k < node.first + node.count; ++k) {
      const uint32_t e = refs[k];
      const Vec3 q = closest_point_on_triangle(center, pos[idx[e]], pos[idx[e + 1]], pos[idx[e + 2]]);
      const Vec3 d = center - q;
      if (dot(d, d) <= r2) out.push_back(e / 3);
    }
  }
  return out;
}

template <class Hit>
std::optional<Hit> Bvh::raycast_impl(Vec3 origin, Vec3 direction) const {
  const std::vector<BvhNode>& nodes = *nodes_;
  if (nodes.empty()) return std::nullopt;
  const std::vector<uint32_t>& refs = *references_;
  const std::vector<uint32_t>& idx = *indices_;
  const std::vector<Vec3>& pos = *positions_;
  const RaySetup s = set_up_ray(origin, direction);

  float best = std::numeric_limits<float>::infinity();
  TriangleHit best_hit{};
  uint32_t best_ref = 0;
  bool found = false;
  TraversalStack stack;
  stack.push(0);
  while (!stack.is_empty()) {
    const BvhNode& node = nodes[stack.pop()];
    if (!ray_meets_box(s, node.bounds, best)) continue;
    if (node.count == 0) {
      stack.push(node.first);
      stack.push(node.first + 1);
      continue;
    }
    for (uint32_t k = node.first; k < node.first + node.count; ++k) {
      const uint32_t e = refs[k];
      TriangleHit h;
      if (ray_meets_triangle(s, pos[idx[e]], pos[idx[e + 1]], pos[idx[e + 2]], best, h)) {
        best = h.t;
        best_hit = h;
        best_ref = e;
        found = true;
      }
    }
  }
  if (!found) return std::nullopt;
  Hit hit;
  hit.point = origin + direction * best;
  hit.triangle = best_ref / 3;
  if constexpr (std::is_same_v<Hit, BarycentricRayHit>) {
    hit.distance = best;
    const float wb = best_hit.v / best_hit.det;
    const float wc = best_hit.w / best_hit.det;
    hit.weights = {1.0f - wb - wc, wb, wc};
  }
  return hit;
}

std::optional<RayHit> Bvh::raycast(Vec3 origin, Vec3 direction) const {
  return raycast_impl<RayHit>(origin, direction);
}

std::optional<BarycentricRayHit> Bvh::raycast_barycentric(Vec3 origin, Vec3 direction) const {
  return raycast_impl<BarycentricRayHit>(origin, direction);
}

}  // namespace mathlib::data::bvh
