#pragma once

// A box in vector lanes, for the build and the queries (internal to their
// .cpp files).

#include "mathlib/data/bvh/aabb.hpp"

#include <emmintrin.h>

namespace mathlib::data::bvh {

/// Loads a box's two corners into lanes x, y, z (lane 3 is junk) without
/// reading past its 24 bytes: the low half from min x, the high half from
/// min z shuffled down by one lane.
inline void load_box(const Aabb& b, __m128& lo, __m128& hi) {
  const float* f = &b.min.x;
  lo = _mm_loadu_ps(f);
  const __m128 upper = _mm_loadu_ps(f + 2);  // min z, max x, max y, max z
  hi = _mm_shuffle_ps(upper, upper, _MM_SHUFFLE(0, 3, 2, 1));
}

}  // namespace mathlib::data::bvh
