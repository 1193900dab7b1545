#include "mathlib/data/bvh/bvh.hpp"
#include "mathlib/data/bvh/ray_core.hpp"
#include "mathlib/data/bvh/ray_tree.hpp"
#include "mathlib/data/bvh/traversal_stack.hpp"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <type_traits>
#include <utility>

// Sections:
//   - sphere query (closest point on a triangle, Ericson's Voronoi regions)
//   - ray query (watertight ray-triangle test of Woop, Benthin and Wald, slab
//     test for the boxes)
//
// Both walk the tree depth first from a stack: pop the newest node, on a leaf
// test its triangles, on an inner node push `first` then `first + 1` (so the
// second child is visited first). A node's box decides whether it is walked
// at all; the walks test it when its parent is expanded, which visits the
// same nodes in the same order as testing it when popped (see each walk).
// The mesh arrays were checked against the tree when it was built, so the
// walks read them without further checks.
namespace mathlib::data::bvh {
namespace {

// ---------------------------------------------------------------------------
// Sphere query

// Squared distance from the center to the box, clamping the center into the
// box axis by axis. maxps(lo, c) is lo > c ? lo : c and minps(hi, x) is
// hi < x ? hi : x, so a NaN bound leaves the coordinate where it is: a box
// with non-finite bounds is visited and its triangles decide.
[[gnu::always_inline]] inline bool sphere_meets_box(__m128 c4, float r2, const Aabb& b) {
  __m128 lo, hi;
  load_box(b, lo, hi);
  const __m128 clamped = _mm_min_ps(hi, _mm_max_ps(lo, c4));
  const __m128 d = _mm_sub_ps(c4, clamped);
  const __m128 d2 = _mm_mul_ps(d, d);
  const float dx2 = _mm_cvtss_f32(d2);
  const float dy2 = _mm_cvtss_f32(_mm_shuffle_ps(d2, d2, _MM_SHUFFLE(1, 1, 1, 1)));
  const float dz2 = _mm_cvtss_f32(_mm_shuffle_ps(d2, d2, _MM_SHUFFLE(2, 2, 2, 2)));
  return (dx2 + dy2) + dz2 <= r2;
}

[[gnu::always_inline]] inline Vec3 closest_point_on_triangle(Vec3 p, Vec3 a, Vec3 b, Vec3 c) {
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

// The slab test for any ray. A product that is NaN on some axis is 0 x
// infinity: the ray runs parallel to that axis's slab with its origin on one
// of the slab's planes, so it stays within the closed slab for every t and
// the axis limits nothing. (Taking the other plane's distance instead would
// make a ray along a box's face, such as one through a vertex that several
// boxes share, miss them all.) NaN from non-finite origins or bounds limits
// nothing either; the triangle test rejects those rays.
inline bool ray_meets_box_general(const RaySetup& s, const Aabb& b, float best, float& tnear_out) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  float tnear = -kInf;
  float tfar = kInf;
  for (int a = 0; a < 3; ++a) {
    const float t1 = (b.min[a] - s.origin[a]) * s.inv[a];
    const float t2 = (b.max[a] - s.origin[a]) * s.inv[a];
    if (t1 != t1 || t2 != t2) continue;
    tnear = std::max(tnear, std::min(t1, t2));
    tfar = std::min(tfar, std::max(t1, t2));
  }
  tnear_out = tnear;
  return tnear < best && tfar >= std::max(tnear, 0.0f);
}

// The watertight test with the axes permuted at compile time: KZ is the
// direction's dominant axis, KX and KY the two others.
template <int KX, int KY, int KZ>
[[gnu::always_inline]] inline bool ray_meets_triangle(const RaySetup& s, Vec3 a, Vec3 b, Vec3 c, float best, TriangleHit& hit) {
  const Vec3 A = a - s.origin;
  const Vec3 B = b - s.origin;
  const Vec3 C = c - s.origin;
  const float Ax = A[KX] - s.sx * A[KZ];
  const float Ay = A[KY] - s.sy * A[KZ];
  const float Bx = B[KX] - s.sx * B[KZ];
  const float By = B[KY] - s.sy * B[KZ];
  const float Cx = C[KX] - s.sx * C[KZ];
  const float Cy = C[KY] - s.sy * C[KZ];
  const float U = Cx * By - Cy * Bx;
  const float V = Ax * Cy - Ay * Cx;
  const float W = Bx * Ay - By * Ax;
  // Mixed signs miss; a zero never decides.
  if ((U < 0.0f || V < 0.0f || W < 0.0f) && (U > 0.0f || V > 0.0f || W > 0.0f)) return false;
  const float det = U + V + W;
  if (det == 0.0f) return false;
  const float T = U * (s.sz * A[KZ]) + V * (s.sz * B[KZ]) + W * (s.sz * C[KZ]);
  const float t = T / det;
  if (!(t < best && t > 0.0f)) return false;
  hit = {t, U, V, W, det};
  return true;
}

// A pending node with the near distance its box test found.
struct RayEntry {
  uint32_t node;
  float tnear;
};

template <bool kRegular>
[[gnu::always_inline]] inline bool ray_meets_box(const RaySetup& s, const Aabb& b, float best, float& tnear) {
  if constexpr (kRegular) return ray_meets_box_regular(s, b, best, tnear);
  return ray_meets_box_general(s, b, best, tnear);
}

// The walk tests a node's box when its parent is expanded rather than when it
// is popped, and pushes only nodes that pass. This visits the same nodes in
// the same order as testing at pop time: the best distance only shrinks, so
// a box that fails early fails later too, and of the test only "tnear < best"
// depends on the best distance; it is checked again at pop time with the
// stored tnear.
template <int KX, int KY, int KZ, bool kRegular>
RayResult walk_ray(const RaySetup& s, std::span<const BvhNode> nodes, std::span<const uint32_t> refs,
                   const uint32_t* idx, const Vec3* pos) {
  RayResult r;
  BasicTraversalStack<RayEntry> stack;
  float tnear = 0.0f;
  if (ray_meets_box<kRegular>(s, nodes[0].bounds, r.best, tnear)) stack.push({0, tnear});
  while (!stack.is_empty()) {
    const RayEntry entry = stack.pop();
    if (!(entry.tnear < r.best)) continue;
    const BvhNode& node = nodes[entry.node];
    if (node.count == 0) {
      // Both children are tested and pushed without branching on the
      // outcome; the first child goes below the second.
      float tnear_second = 0.0f;
      const bool first_passes = ray_meets_box<kRegular>(s, nodes[node.first].bounds, r.best, tnear);
      const bool second_passes = ray_meets_box<kRegular>(s, nodes[node.first + 1].bounds, r.best, tnear_second);
      stack.reserve_more(2);
      stack.push_if({node.first, tnear}, first_passes);
      stack.push_if({node.first + 1, tnear_second}, second_passes);
      continue;
    }
    const uint32_t end = node.first + node.count;
    for (uint32_t k = node.first; k < end; ++k) {
      const uint32_t e = refs[k];
      TriangleHit h;
      if (ray_meets_triangle<KX, KY, KZ>(s, pos[idx[e]], pos[idx[e + 1]], pos[idx[e + 2]], r.best, h)) {
        r.best = h.t;
        r.hit = h;
        r.reference = e;
        r.found = true;
      }
    }
  }
  return r;
}

// Picks the walk of the stored tree compiled for the ray's axis permutation.
RayResult walk_stored_permuted(int kx, int kz, const RaySetup& s, std::span<const BvhNode> nodes,
                               std::span<const uint32_t> refs, const uint32_t* idx, const Vec3* pos) {
  switch (kz * 3 + kx) {
    case 0 * 3 + 1: return walk_ray<1, 2, 0, false>(s, nodes, refs, idx, pos);
    case 0 * 3 + 2: return walk_ray<2, 1, 0, false>(s, nodes, refs, idx, pos);
    case 1 * 3 + 2: return walk_ray<2, 0, 1, false>(s, nodes, refs, idx, pos);
    case 1 * 3 + 0: return walk_ray<0, 2, 1, false>(s, nodes, refs, idx, pos);
    case 2 * 3 + 0: return walk_ray<0, 1, 2, false>(s, nodes, refs, idx, pos);
    default: return walk_ray<1, 0, 2, false>(s, nodes, refs, idx, pos);
  }
}

}  // namespace

RayResult walk_stored_tree(int kx, int kz, const RaySetup& s, const Bvh& bvh) {
  if (bvh.nodes().empty()) return {};
  return walk_stored_permuted(kx, kz, s, bvh.nodes(), bvh.references(), bvh.indices().data(), bvh.positions().data());
}

std::vector<uint32_t> Bvh::query(Vec3 center, float radius) const {
  std::vector<uint32_t> out;
  const std::vector<BvhNode>& nodes = *nodes_;
  if (nodes.empty()) return out;
  const std::vector<uint32_t>& refs = *references_;
  const std::vector<uint32_t>& idx = *indices_;
  const std::vector<Vec3>& pos = *positions_;
  const float r2 = radius * radius;
  const __m128 c4 = _mm_setr_ps(center.x, center.y, center.z, 0.0f);

  // The box test does not change during the walk, so each node is tested
  // when its parent is expanded and only passing nodes are pushed, without
  // branching on the outcome: the same nodes in the same order as testing
  // at pop time.
  TraversalStack stack;
  stack.reserve_more(1);
  stack.push_if(0, sphere_meets_box(c4, r2, nodes[0].bounds));
  while (!stack.is_empty()) {
    const BvhNode& node = nodes[stack.pop()];
    if (node.count == 0) {
      const bool first_passes = sphere_meets_box(c4, r2, nodes[node.first].bounds);
      const bool second_passes = sphere_meets_box(c4, r2, nodes[node.first + 1].bounds);
      stack.reserve_more(2);
      stack.push_if(node.first, first_passes);
      stack.push_if(node.first + 1, second_passes);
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
  const uint32_t* idx = indices_->data();
  const Vec3* pos = positions_->data();
  const std::span<const uint32_t> refs = *references_;
  int kx = 0, ky = 1, kz = 2;
  const RaySetup s = set_up_ray(origin, direction, kx, ky, kz);

  // The copy laid out for rays serves rays without NaN hazards; the others
  // walk the stored tree with the NaN-aware box test.
  const RayTree* tree = s.is_regular ? &ray_tree_->get(*this) : nullptr;
  const RayResult r = tree && tree->usable ? walk_ray_tree(kx, kz, s, *tree, nodes[0].bounds)
                                           : walk_stored_permuted(kx, kz, s, nodes, refs, idx, pos);
  if (!r.found) return std::nullopt;
  Hit hit;
  hit.point = origin + direction * r.best;
  hit.triangle = r.reference / 3;
  if constexpr (std::is_same_v<Hit, BarycentricRayHit>) {
    hit.distance = r.best;
    const float wb = r.hit.v / r.hit.det;
    const float wc = r.hit.w / r.hit.det;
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
