#pragma once

// What the ray walks share (internal to the queries' .cpp files): the
// per-ray setup of the watertight test, the box test of rays without NaN
// hazards, and the result of a walk.

#include "mathlib/data/bvh/aabb.hpp"
#include "mathlib/data/bvh/box_lanes.hpp"
#include "mathlib/vec.hpp"

#include <emmintrin.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace mathlib::data::bvh {

struct RaySetup {
  Vec3 origin;
  Vec3 direction;
  Vec3 inv;
  float sx = 0, sy = 0, sz = 0;
  // Lanes x, y, z of the origin and inverse direction for the vector slab
  // test; lane 3 is zero and never read.
  __m128 origin4;
  __m128 inv4;
  // With a finite origin and a finite, non-zero inverse direction on every
  // axis, (bound - origin) x inverse is never NaN for boxes without NaN
  // bounds, so plain minimum and maximum give the NaN-ignoring result.
  bool is_regular = false;
};

// The slab test for rays without NaN hazards. Boxes with NaN bounds (only
// from non-finite positions) get an unspecified but harmless answer.
[[gnu::always_inline]] inline bool ray_meets_box_regular(const RaySetup& s, const Aabb& b, float best, float& tnear_out) {
  __m128 lo, hi;
  load_box(b, lo, hi);
  const __m128 t1 = _mm_mul_ps(_mm_sub_ps(lo, s.origin4), s.inv4);
  const __m128 t2 = _mm_mul_ps(_mm_sub_ps(hi, s.origin4), s.inv4);
  const __m128 near = _mm_min_ps(t1, t2);
  const __m128 far = _mm_max_ps(t1, t2);
  const __m128 near_y = _mm_shuffle_ps(near, near, _MM_SHUFFLE(1, 1, 1, 1));
  const __m128 near_z = _mm_shuffle_ps(near, near, _MM_SHUFFLE(2, 2, 2, 2));
  const __m128 far_y = _mm_shuffle_ps(far, far, _MM_SHUFFLE(1, 1, 1, 1));
  const __m128 far_z = _mm_shuffle_ps(far, far, _MM_SHUFFLE(2, 2, 2, 2));
  const float tnear = _mm_cvtss_f32(_mm_max_ss(_mm_max_ss(near, near_y), near_z));
  const float tfar = _mm_cvtss_f32(_mm_min_ss(_mm_min_ss(far, far_y), far_z));
  tnear_out = tnear;
  return (tnear < best) & (tfar >= (tnear > 0.0f ? tnear : 0.0f));
}

// The ray's setup: the origin, the inverse direction for the slab test, and
// the watertight test's axis permutation (kz the dominant axis; kx, ky the
// others, swapped for a negative dominant component) and shear.
inline RaySetup set_up_ray(Vec3 o, Vec3 d, int& kx, int& ky, int& kz) {
  RaySetup s;
  s.origin = o;
  s.direction = d;
  // 1 / d per axis in one division of four lanes (the same quotients).
  alignas(16) float inv[4];
  _mm_store_ps(inv, _mm_div_ps(_mm_set1_ps(1.0f), _mm_setr_ps(d.x, d.y, d.z, 1.0f)));
  s.inv = {inv[0], inv[1], inv[2]};
  const float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
  // The dominant axis; ties go to z, then y.
  kz = (ax > ay && ax > az) ? 0 : (ay > az ? 1 : 2);
  kx = (kz + 1) % 3;
  ky = (kx + 1) % 3;
  if (d[kz] < 0.0f) std::swap(kx, ky);
  s.sz = s.inv[kz];  // 1 / d[kz]
  s.sx = d[kx] * s.sz;
  s.sy = d[ky] * s.sz;
  s.origin4 = _mm_setr_ps(o.x, o.y, o.z, 0.0f);
  s.inv4 = _mm_setr_ps(s.inv.x, s.inv.y, s.inv.z, 0.0f);
  auto usable = [](float v) { return std::isfinite(v) && v != 0.0f; };
  s.is_regular = std::isfinite(o.x) && std::isfinite(o.y) && std::isfinite(o.z) && usable(s.inv.x) &&
                 usable(s.inv.y) && usable(s.inv.z);
  return s;
}

struct TriangleHit {
  float t;
  float u, v, w, det;
};

struct RayResult {
  float best = std::numeric_limits<float>::infinity();
  TriangleHit hit{};
  uint32_t reference = 0;
  bool found = false;
};

}  // namespace mathlib::data::bvh
