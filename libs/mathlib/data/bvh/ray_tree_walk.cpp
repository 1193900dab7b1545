#include "mathlib/data/bvh/ray_tree.hpp"
#include "mathlib/data/bvh/traversal_stack.hpp"

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

// The walks of the ray copy (ray_tree.hpp), in two builds: eight lanes at a
// time where the processor has 256-bit vectors (AVX2, chosen at run time),
// four lanes at a time with the baseline instructions elsewhere. Both make
// each lane's box and triangle test out of the operations, in the order,
// that the walk of the stored tree uses (`ray_meets_box_regular`, the
// watertight triangle test of query.cpp), so every lane's result is the
// same bit for bit; none of them are fused (AVX2 does not bring FMA).
//
// Sections: entries, four lanes, eight lanes, the choice.
namespace mathlib::data::bvh {
namespace {

// A pending slot of the copy with the near distance its box test found.
struct RayTreeEntry {
  uint32_t slot;
  float tnear;
};
static_assert(sizeof(RayTreeEntry) == 8);

// Takes candidate lanes (a mask) of computed triangle tests in lane order,
// like consecutive triangles: each is kept when nearer than the best so far
// and in front of the origin.
[[gnu::always_inline]] inline void take_hits(int candidates, const float* t, const float* u, const float* v,
                                             const float* w, const float* det, const uint32_t* references,
                                             RayResult& r) {
  for (; candidates != 0; candidates &= candidates - 1) {
    const int k = __builtin_ctz(static_cast<unsigned>(candidates));
    if (!(t[k] < r.best && t[k] > 0.0f)) continue;
    r.best = t[k];
    r.hit = {t[k], u[k], v[k], w[k], det[k]};
    r.reference = references[k];
    r.found = true;
  }
}

// Starts fetching what the pushed entries refer to, in a copy larger than
// the caches: their first line (more requests at once would only wait for
// each other).
[[gnu::always_inline]] inline void fetch_ahead(const RayTree& tree, const RayTreeEntry* pushed, std::size_t kept) {
  if (!tree.prefetch) return;
  for (std::size_t k = 0; k < kept; ++k) {
    const uint32_t slot = pushed[k].slot;
    const char* target = slot & kLeafSlot ? reinterpret_cast<const char*>(&tree.triangles[leaf_first_block(slot)])
                                          : reinterpret_cast<const char*>(&tree.nodes[slot]);
    _mm_prefetch(target, _MM_HINT_T0);
  }
}

// ---- Four lanes (baseline instructions) -----------------------------------

// Four triangles of a block, from lane `first`, against the ray.
template <int KX, int KY, int KZ>
[[gnu::always_inline]] inline void triangles_4(const RaySetup& s, const RayTriangles& b, uint32_t first,
                                               uint32_t lanes, RayResult& r) {
  const float* o = &s.origin.x;
  const __m128 sx = _mm_set1_ps(s.sx), sy = _mm_set1_ps(s.sy), sz = _mm_set1_ps(s.sz);
  const __m128 okx = _mm_set1_ps(o[KX]), oky = _mm_set1_ps(o[KY]), okz = _mm_set1_ps(o[KZ]);
  auto corner = [&](int c, __m128& x, __m128& y, __m128& z_scaled) {
    const __m128 ckx = _mm_sub_ps(_mm_load_ps(b.corner[c][KX] + first), okx);
    const __m128 cky = _mm_sub_ps(_mm_load_ps(b.corner[c][KY] + first), oky);
    const __m128 ckz = _mm_sub_ps(_mm_load_ps(b.corner[c][KZ] + first), okz);
    x = _mm_sub_ps(ckx, _mm_mul_ps(sx, ckz));
    y = _mm_sub_ps(cky, _mm_mul_ps(sy, ckz));
    z_scaled = _mm_mul_ps(sz, ckz);
  };
  __m128 ax, ay, az, bx, by, bz, cx, cy, cz;
  corner(0, ax, ay, az);
  corner(1, bx, by, bz);
  corner(2, cx, cy, cz);
  const __m128 u = _mm_sub_ps(_mm_mul_ps(cx, by), _mm_mul_ps(cy, bx));
  const __m128 v = _mm_sub_ps(_mm_mul_ps(ax, cy), _mm_mul_ps(ay, cx));
  const __m128 w = _mm_sub_ps(_mm_mul_ps(bx, ay), _mm_mul_ps(by, ax));
  const __m128 zero = _mm_setzero_ps();
  // Mixed signs miss, a zero never decides; a zero determinant misses.
  const __m128 some_negative =
      _mm_or_ps(_mm_or_ps(_mm_cmplt_ps(u, zero), _mm_cmplt_ps(v, zero)), _mm_cmplt_ps(w, zero));
  const __m128 some_positive =
      _mm_or_ps(_mm_or_ps(_mm_cmpgt_ps(u, zero), _mm_cmpgt_ps(v, zero)), _mm_cmpgt_ps(w, zero));
  const __m128 det = _mm_add_ps(_mm_add_ps(u, v), w);
  const __m128 misses = _mm_or_ps(_mm_and_ps(some_negative, some_positive), _mm_cmpeq_ps(det, zero));
  const int candidates = ~_mm_movemask_ps(misses) & ((1 << lanes) - 1);
  if (candidates == 0) return;
  const __m128 t = _mm_div_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(u, az), _mm_mul_ps(v, bz)), _mm_mul_ps(w, cz)), det);
  alignas(16) float ts[4], us[4], vs[4], ws[4], dets[4];
  _mm_store_ps(ts, t);
  _mm_store_ps(us, u);
  _mm_store_ps(vs, v);
  _mm_store_ps(ws, w);
  _mm_store_ps(dets, det);
  take_hits(candidates, ts, us, vs, ws, dets, b.reference + first, r);
}

template <int KX, int KY, int KZ>
RayResult walk_4(const RaySetup& s, const RayTree& tree, const Aabb& root_bounds) {
  RayResult r;
  BasicTraversalStack<RayTreeEntry> stack;
  float tnear = 0.0f;
  if (!ray_meets_box_regular(s, root_bounds, r.best, tnear)) return r;
  stack.push({tree.root, tnear});
  const __m128 ox = _mm_set1_ps(s.origin.x), oy = _mm_set1_ps(s.origin.y), oz = _mm_set1_ps(s.origin.z);
  const __m128 ix = _mm_set1_ps(s.inv.x), iy = _mm_set1_ps(s.inv.y), iz = _mm_set1_ps(s.inv.z);
  const __m128 zero = _mm_setzero_ps();
  while (!stack.is_empty()) {
    const RayTreeEntry entry = stack.pop();
    if (!(entry.tnear < r.best)) continue;
    if (entry.slot & kLeafSlot) {
      const RayTriangles* block = &tree.triangles[leaf_first_block(entry.slot)];
      for (uint32_t left = leaf_count(entry.slot); left > 0; ++block) {
        for (uint32_t first = 0; first < kRayLanes && left > 0; first += 4) {
          const uint32_t lanes = left < 4 ? left : 4;
          triangles_4<KX, KY, KZ>(s, *block, first, lanes, r);
          left -= lanes;
        }
      }
      continue;
    }
    const RayNode& node = tree.nodes[entry.slot];
    // The passing slots in slot order, without a branch: every entry is
    // written where the next kept one goes, and kept by moving past it. Slot
    // 0 goes lowest: the last slot is popped first, as the binary walk pops
    // second children's subtrees before first ones'. Slots are filled in
    // order: an empty fifth slot means an empty second half.
    const __m128 best = _mm_set1_ps(r.best);
    RayTreeEntry* top = stack.top_room(kRaySlots);
    std::size_t kept = 0;
    const int halves = node.slot[4] == kEmptySlot ? 4 : kRaySlots;
    for (int half = 0; half < halves; half += 4) {
      const __m128 t1x = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(node.lo[0] + half), ox), ix);
      const __m128 t1y = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(node.lo[1] + half), oy), iy);
      const __m128 t1z = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(node.lo[2] + half), oz), iz);
      const __m128 t2x = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(node.hi[0] + half), ox), ix);
      const __m128 t2y = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(node.hi[1] + half), oy), iy);
      const __m128 t2z = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(node.hi[2] + half), oz), iz);
      const __m128 near =
          _mm_max_ps(_mm_max_ps(_mm_min_ps(t1x, t2x), _mm_min_ps(t1y, t2y)), _mm_min_ps(t1z, t2z));
      const __m128 far =
          _mm_min_ps(_mm_min_ps(_mm_max_ps(t1x, t2x), _mm_max_ps(t1y, t2y)), _mm_max_ps(t1z, t2z));
      const __m128 passes = _mm_and_ps(_mm_cmplt_ps(near, best), _mm_cmpge_ps(far, _mm_max_ps(near, zero)));
      const int mask = _mm_movemask_ps(passes);
      if (mask == 0) continue;
      const __m128 slots = _mm_load_ps(reinterpret_cast<const float*>(node.slot + half));
      const __m128 entries_01 = _mm_unpacklo_ps(slots, near);  // s0 n0 s1 n1
      const __m128 entries_23 = _mm_unpackhi_ps(slots, near);  // s2 n2 s3 n3
      _mm_storel_pi(reinterpret_cast<__m64*>(top + kept), entries_01);
      kept += mask & 1;
      _mm_storeh_pi(reinterpret_cast<__m64*>(top + kept), entries_01);
      kept += (mask >> 1) & 1;
      _mm_storel_pi(reinterpret_cast<__m64*>(top + kept), entries_23);
      kept += (mask >> 2) & 1;
      _mm_storeh_pi(reinterpret_cast<__m64*>(top + kept), entries_23);
      kept += (mask >> 3) & 1;
    }
    fetch_ahead(tree, top, kept);
    stack.push_written(kept);
  }
  return r;
}

// ---- Eight lanes (AVX2) ---------------------------------------------------

#define QUODA_AVX2 __attribute__((target("avx2")))

template <int KX, int KY, int KZ>
QUODA_AVX2 inline void triangles_8(const RaySetup& s, const RayTriangles& b, uint32_t lanes, RayResult& r) {
  const float* o = &s.origin.x;
  const __m256 sx = _mm256_set1_ps(s.sx), sy = _mm256_set1_ps(s.sy), sz = _mm256_set1_ps(s.sz);
  const __m256 okx = _mm256_set1_ps(o[KX]), oky = _mm256_set1_ps(o[KY]), okz = _mm256_set1_ps(o[KZ]);
  auto corner = [&](int c, __m256& x, __m256& y, __m256& z_scaled) QUODA_AVX2 {
    const __m256 ckx = _mm256_sub_ps(_mm256_load_ps(b.corner[c][KX]), okx);
    const __m256 cky = _mm256_sub_ps(_mm256_load_ps(b.corner[c][KY]), oky);
    const __m256 ckz = _mm256_sub_ps(_mm256_load_ps(b.corner[c][KZ]), okz);
    x = _mm256_sub_ps(ckx, _mm256_mul_ps(sx, ckz));
    y = _mm256_sub_ps(cky, _mm256_mul_ps(sy, ckz));
    z_scaled = _mm256_mul_ps(sz, ckz);
  };
  __m256 ax, ay, az, bx, by, bz, cx, cy, cz;
  corner(0, ax, ay, az);
  corner(1, bx, by, bz);
  corner(2, cx, cy, cz);
  const __m256 u = _mm256_sub_ps(_mm256_mul_ps(cx, by), _mm256_mul_ps(cy, bx));
  const __m256 v = _mm256_sub_ps(_mm256_mul_ps(ax, cy), _mm256_mul_ps(ay, cx));
  const __m256 w = _mm256_sub_ps(_mm256_mul_ps(bx, ay), _mm256_mul_ps(by, ax));
  const __m256 zero = _mm256_setzero_ps();
  const __m256 some_negative = _mm256_or_ps(
      _mm256_or_ps(_mm256_cmp_ps(u, zero, _CMP_LT_OQ), _mm256_cmp_ps(v, zero, _CMP_LT_OQ)),
      _mm256_cmp_ps(w, zero, _CMP_LT_OQ));
  const __m256 some_positive = _mm256_or_ps(
      _mm256_or_ps(_mm256_cmp_ps(u, zero, _CMP_GT_OQ), _mm256_cmp_ps(v, zero, _CMP_GT_OQ)),
      _mm256_cmp_ps(w, zero, _CMP_GT_OQ));
  const __m256 det = _mm256_add_ps(_mm256_add_ps(u, v), w);
  const __m256 misses =
      _mm256_or_ps(_mm256_and_ps(some_negative, some_positive), _mm256_cmp_ps(det, zero, _CMP_EQ_OQ));
  const int candidates = ~_mm256_movemask_ps(misses) & ((1 << lanes) - 1);
  if (candidates == 0) return;
  const __m256 t = _mm256_div_ps(
      _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(u, az), _mm256_mul_ps(v, bz)), _mm256_mul_ps(w, cz)), det);
  alignas(32) float ts[8], us[8], vs[8], ws[8], dets[8];
  _mm256_store_ps(ts, t);
  _mm256_store_ps(us, u);
  _mm256_store_ps(vs, v);
  _mm256_store_ps(ws, w);
  _mm256_store_ps(dets, det);
  take_hits(candidates, ts, us, vs, ws, dets, b.reference, r);
}

template <int KX, int KY, int KZ>
QUODA_AVX2 RayResult walk_8(const RaySetup& s, const RayTree& tree, const Aabb& root_bounds) {
  RayResult r;
  BasicTraversalStack<RayTreeEntry> stack;
  float tnear = 0.0f;
  if (!ray_meets_box_regular(s, root_bounds, r.best, tnear)) return r;
  stack.push({tree.root, tnear});
  const __m256 ox = _mm256_set1_ps(s.origin.x), oy = _mm256_set1_ps(s.origin.y), oz = _mm256_set1_ps(s.origin.z);
  const __m256 ix = _mm256_set1_ps(s.inv.x), iy = _mm256_set1_ps(s.inv.y), iz = _mm256_set1_ps(s.inv.z);
  const __m256 zero = _mm256_setzero_ps();
  while (!stack.is_empty()) {
    const RayTreeEntry entry = stack.pop();
    if (!(entry.tnear < r.best)) continue;
    if (entry.slot & kLeafSlot) {
      const RayTriangles* block = &tree.triangles[leaf_first_block(entry.slot)];
      for (uint32_t left = leaf_count(entry.slot); left > 0; ++block) {
        const uint32_t lanes = left < kRayLanes ? left : kRayLanes;
        triangles_8<KX, KY, KZ>(s, *block, lanes, r);
        left -= lanes;
      }
      continue;
    }
    const RayNode& node = tree.nodes[entry.slot];
    const __m256 t1x = _mm256_mul_ps(_mm256_sub_ps(_mm256_load_ps(node.lo[0]), ox), ix);
    const __m256 t1y = _mm256_mul_ps(_mm256_sub_ps(_mm256_load_ps(node.lo[1]), oy), iy);
    const __m256 t1z = _mm256_mul_ps(_mm256_sub_ps(_mm256_load_ps(node.lo[2]), oz), iz);
    const __m256 t2x = _mm256_mul_ps(_mm256_sub_ps(_mm256_load_ps(node.hi[0]), ox), ix);
    const __m256 t2y = _mm256_mul_ps(_mm256_sub_ps(_mm256_load_ps(node.hi[1]), oy), iy);
    const __m256 t2z = _mm256_mul_ps(_mm256_sub_ps(_mm256_load_ps(node.hi[2]), oz), iz);
    const __m256 near = _mm256_max_ps(_mm256_max_ps(_mm256_min_ps(t1x, t2x), _mm256_min_ps(t1y, t2y)),
                                      _mm256_min_ps(t1z, t2z));
    const __m256 far = _mm256_min_ps(_mm256_min_ps(_mm256_max_ps(t1x, t2x), _mm256_max_ps(t1y, t2y)),
                                     _mm256_max_ps(t1z, t2z));
    const __m256 passes = _mm256_and_ps(_mm256_cmp_ps(near, _mm256_set1_ps(r.best), _CMP_LT_OQ),
                                        _mm256_cmp_ps(far, _mm256_max_ps(near, zero), _CMP_GE_OQ));
    const int mask = _mm256_movemask_ps(passes);
    if (mask == 0) continue;
    // The passing slots in slot order, without a branch (see `walk_4`):
    // entries k and k + 4 lie in the two halves of one register.
    const __m256 slots = _mm256_load_ps(reinterpret_cast<const float*>(node.slot));
    const __m256 entries_lo = _mm256_unpacklo_ps(slots, near);  // s0 n0 s1 n1 | s4 n4 s5 n5
    const __m256 entries_hi = _mm256_unpackhi_ps(slots, near);  // s2 n2 s3 n3 | s6 n6 s7 n7
    const __m128 pairs[4] = {_mm256_castps256_ps128(entries_lo), _mm256_castps256_ps128(entries_hi),
                             _mm256_extractf128_ps(entries_lo, 1), _mm256_extractf128_ps(entries_hi, 1)};
    RayTreeEntry* top = stack.top_room(kRaySlots);
    std::size_t kept = 0;
    for (int p = 0; p < 4; ++p) {
      _mm_storel_pi(reinterpret_cast<__m64*>(top + kept), pairs[p]);
      kept += (mask >> (2 * p)) & 1;
      _mm_storeh_pi(reinterpret_cast<__m64*>(top + kept), pairs[p]);
      kept += (mask >> (2 * p + 1)) & 1;
    }
    fetch_ahead(tree, top, kept);
    stack.push_written(kept);
  }
  return r;
}

// ---- The choice -----------------------------------------------------------

bool has_avx2() {
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
}

template <int KX, int KY, int KZ>
RayResult walk(const RaySetup& s, const RayTree& tree, const Aabb& root_bounds, RayWalkWidth width) {
  if (width == RayWalkWidth::Widest && has_avx2()) return walk_8<KX, KY, KZ>(s, tree, root_bounds);
  return walk_4<KX, KY, KZ>(s, tree, root_bounds);
}

}  // namespace

RayResult walk_ray_tree(int kx, int kz, const RaySetup& s, const RayTree& tree, const Aabb& root_bounds,
                        RayWalkWidth width) {
  switch (kz * 3 + kx) {
    case 0 * 3 + 1: return walk<1, 2, 0>(s, tree, root_bounds, width);
    case 0 * 3 + 2: return walk<2, 1, 0>(s, tree, root_bounds, width);
    case 1 * 3 + 2: return walk<2, 0, 1>(s, tree, root_bounds, width);
    case 1 * 3 + 0: return walk<0, 2, 1>(s, tree, root_bounds, width);
    case 2 * 3 + 0: return walk<0, 1, 2>(s, tree, root_bounds, width);
    default: return walk<1, 0, 2>(s, tree, root_bounds, width);
  }
}

}  // namespace mathlib::data::bvh
