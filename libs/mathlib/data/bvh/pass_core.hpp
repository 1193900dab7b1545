#pragma once

// The handling of one pending node (internal to the build's .cpp files),
// written once over two views of a node's primitives:
//   - SplitRange: primitive records with the triangle boxes in triangle
//     order, reached through the record's triangle index (the public
//     `build_pass_item` and `split_midpoint`);
//   - PackedRange: records that carry their own box, reordered together
//     (`Bvh::build`, whose deep levels then read memory in order).
// Both give the same node, the same record order and the same references.
//
// Sections:
//   - vector helpers (SSE; min/max keep the operand order of Aabb::grow)
//   - primitive views
//   - bounds and binning (fixed chunks on the pool for large ranges)
//   - partitioning, median and midpoint splits
//   - binned surface-area heuristic
//   - one pending node

#include "mathlib/data/bvh/aabb.hpp"
#include "mathlib/data/bvh/box_lanes.hpp"
#include "mathlib/data/bvh/builder.hpp"
#include "mathlib/data/bvh/bvh.hpp"
#include "support/saturating.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <utility>
#include <vector>

namespace mathlib::data::bvh::pass_core {

inline constexpr int kBins = 16;
// Ranges at least this large bin their primitives in fixed chunks on the
// pool. The chunking depends only on the range, never on the threads, so the
// merged bins (and any signed zero they hold) are the same on every run.
inline constexpr std::size_t kParallelThreshold = std::size_t{1} << 15;
inline constexpr std::size_t kChunk = std::size_t{1} << 14;

// ---------------------------------------------------------------------------
// Vector helpers

// _mm_min_ps(a, b) is a < b ? a : b lane by lane, exactly mathlib::min, and
// likewise for max: the vector code gives the same boxes as Aabb::grow. The
// triangle boxes hold no non-finite bound other than the empty box's own
// (the per-triangle pass leaves such corners out), and those never win a
// min or max, so boxes grow here without a finiteness test.
struct Box4 {
  __m128 lo = _mm_set1_ps(std::numeric_limits<float>::infinity());
  __m128 hi = _mm_set1_ps(-std::numeric_limits<float>::infinity());

  void grow(__m128 blo, __m128 bhi) {
    lo = _mm_min_ps(lo, blo);
    hi = _mm_max_ps(hi, bhi);
  }
  void grow(const Box4& b) { grow(b.lo, b.hi); }
  // Grows by a point, leaving out its lanes that are not finite (a
  // centroid of a triangle with a NaN or infinite corner): x - x is 0
  // exactly for finite x.
  void grow_finite(__m128 p) {
    const __m128 finite = _mm_cmpeq_ps(_mm_sub_ps(p, p), _mm_setzero_ps());
    lo = _mm_or_ps(_mm_and_ps(finite, _mm_min_ps(lo, p)), _mm_andnot_ps(finite, lo));
    hi = _mm_or_ps(_mm_and_ps(finite, _mm_max_ps(hi, p)), _mm_andnot_ps(finite, hi));
  }

  Aabb to_aabb() const {
    alignas(16) float l[4];
    alignas(16) float h[4];
    _mm_store_ps(l, lo);
    _mm_store_ps(h, hi);
    return {{l[0], l[1], l[2]}, {h[0], h[1], h[2]}};
  }
};


// Loads a centroid with lane 3 (the triangle index's bits) cleared, so that
// no denormal junk enters the arithmetic.
inline __m128 load_centroid(const BvhPrimitive& p) {
  const __m128 mask = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
  return _mm_and_ps(_mm_loadu_ps(&p.centroid.x), mask);
}

// A primitive's bin along one axis: trunc((16 / e) x (c - min)), a negative
// or NaN value giving 0 and anything above 15 giving 15.
inline int bin_of(float scale, float c, float lo) {
  const float f = scale * (c - lo);
  if (!(f > 0.0f)) return 0;
  if (f >= 15.0f) return 15;
  return static_cast<int>(f);
}

// The same for the three axes at once. max(f, 0) turns NaN and negatives
// into 0 (maxps returns its second operand on NaN), min(f, 15) clamps, and
// the truncating conversion then matches bin_of lane by lane.
inline __m128i bins_of(__m128 scale, __m128 c, __m128 lo) {
  __m128 f = _mm_mul_ps(scale, _mm_sub_ps(c, lo));
  f = _mm_min_ps(_mm_max_ps(f, _mm_setzero_ps()), _mm_set1_ps(15.0f));
  return _mm_cvttps_epi32(f);
}

// Surface area with Aabb::surface_area's operation order:
// 2 ((dx dy + dy dz) + dz dx).
inline float surface_area(const Box4& b) {
  const __m128 d = _mm_sub_ps(b.hi, b.lo);
  const __m128 d_yzx = _mm_shuffle_ps(d, d, _MM_SHUFFLE(3, 0, 2, 1));
  const __m128 p = _mm_mul_ps(d, d_yzx);
  const float xy = _mm_cvtss_f32(p);
  const float yz = _mm_cvtss_f32(_mm_shuffle_ps(p, p, _MM_SHUFFLE(1, 1, 1, 1)));
  const float zx = _mm_cvtss_f32(_mm_shuffle_ps(p, p, _MM_SHUFFLE(2, 2, 2, 2)));
  return 2.0f * ((xy + yz) + zx);
}

// ---------------------------------------------------------------------------
// Primitive views

/// Records plus triangle-ordered boxes.
struct SplitRange {
  std::span<BvhPrimitive> prims;
  std::span<const Aabb> boxes;

  std::size_t size() const { return prims.size(); }
  SplitRange sub(std::size_t b, std::size_t e) const { return {prims.subspan(b, e - b), boxes}; }
  const BvhPrimitive& prim(std::size_t k) const { return prims[k]; }
  const Aabb& box(std::size_t k) const { return boxes[prims[k].triangle]; }
  void swap(std::size_t i, std::size_t j) const { std::swap(prims[i], prims[j]); }
  template <class Less>
  void select(std::size_t mid, Less less) const {
    std::nth_element(prims.begin(), prims.begin() + static_cast<std::ptrdiff_t>(mid), prims.end(), less);
  }
};

/// A record with its own box, 40 bytes.
struct PackedPrimitive {
  BvhPrimitive prim;
  Aabb box;
};

struct PackedRange {
  std::span<PackedPrimitive> recs;

  std::size_t size() const { return recs.size(); }
  PackedRange sub(std::size_t b, std::size_t e) const { return {recs.subspan(b, e - b)}; }
  const BvhPrimitive& prim(std::size_t k) const { return recs[k].prim; }
  const Aabb& box(std::size_t k) const { return recs[k].box; }
  void swap(std::size_t i, std::size_t j) const { std::swap(recs[i], recs[j]); }
  template <class Less>
  void select(std::size_t mid, Less less) const {
    std::nth_element(recs.begin(), recs.begin() + static_cast<std::ptrdiff_t>(mid), recs.end(),
                     [&](const PackedPrimitive& a, const PackedPrimitive& b) { return less(a.prim, b.prim); });
  }
};

// ---------------------------------------------------------------------------
// Bounds and binning

struct Bins {
  std::array<std::array<Box4, kBins>, 3> boxes;
  std::array<std::array<uint32_t, kBins>, 3> counts{};
  Box4 bounds;

  void merge(const Bins& o) {
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < kBins; ++b) {
        boxes[a][b].grow(o.boxes[a][b]);
        counts[a][b] += o.counts[a][b];
      }
    bounds.grow(o.bounds);
  }
};

// Runs `body(range, result)` over fixed chunks of `range` on the pool and
// merges the per-chunk results in chunk order.
template <class Result, class Range, class Body>
Result run_chunked(const Range& range, Body body) {
  const std::size_t n = range.size();
  if (n < kParallelThreshold) {
    Result r;
    body(range, r);
    return r;
  }
  const std::size_t chunks = (n + kChunk - 1) / kChunk;
  std::vector<Result> parts(chunks);
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, chunks, 1), [&](const auto& r) {
    for (std::size_t c = r.begin(); c != r.end(); ++c) body(range.sub(c * kChunk, std::min(n, (c + 1) * kChunk)), parts[c]);
  });
  Result out = parts[0];
  for (std::size_t i = 1; i < chunks; ++i) out.merge(parts[i]);
  return out;
}

struct CentroidBounds {
  Box4 box;
  void merge(const CentroidBounds& o) { box.grow(o.box); }
};

template <class Range>
CentroidBounds centroid_bounds(const Range& range) {
  return run_chunked<CentroidBounds>(range, [](const Range& r, CentroidBounds& out) {
    for (std::size_t k = 0; k < r.size(); ++k) {
      out.box.grow_finite(load_centroid(r.prim(k)));
    }
  });
}

template <class Range>
Bins bin(const Range& range, __m128 scale, __m128 lo) {
  return run_chunked<Bins>(range, [&](const Range& r, Bins& bins) {
    for (std::size_t k = 0; k < r.size(); ++k) {
      __m128 blo, bhi;
      load_box(r.box(k), blo, bhi);
      const __m128i b = bins_of(scale, load_centroid(r.prim(k)), lo);
      const int bx = _mm_cvtsi128_si32(b);
      const int by = _mm_cvtsi128_si32(_mm_srli_si128(b, 4));
      const int bz = _mm_cvtsi128_si32(_mm_srli_si128(b, 8));
      bins.boxes[0][bx].grow(blo, bhi);
      bins.boxes[1][by].grow(blo, bhi);
      bins.boxes[2][bz].grow(blo, bhi);
      ++bins.counts[0][bx];
      ++bins.counts[1][by];
      ++bins.counts[2][bz];
      bins.bounds.grow(blo, bhi);
    }
  });
}

template <class Range>
Aabb union_of_boxes(const Range& r) {
  Box4 b;
  for (std::size_t k = 0; k < r.size(); ++k) {
    __m128 lo, hi;
    load_box(r.box(k), lo, hi);
    b.grow(lo, hi);
  }
  return b.to_aabb();
}

// ---------------------------------------------------------------------------
// Partitioning, median and midpoint splits

// In place and unstable: a front index walks up; an item that goes left
// stays, one that goes right is swapped with the last unexamined item.
// Returns the number of items in front.
template <class Range, class GoesLeft>
std::size_t partition(const Range& r, GoesLeft goes_left) {
  std::size_t front = 0;
  std::size_t back = r.size();
  while (front < back) {
    if (goes_left(r.prim(front))) {
      ++front;
    } else {
      --back;
      r.swap(front, back);
    }
  }
  return front;
}

// Calls `f` with an accessor of the centroid coordinate on `axis`, so loops
// read the coordinate without a runtime index.
template <class F>
decltype(auto) with_axis(int axis, F f) {
  if (axis == 0) return f([](const BvhPrimitive& p) { return p.centroid.x; });
  if (axis == 1) return f([](const BvhPrimitive& p) { return p.centroid.y; });
  return f([](const BvhPrimitive& p) { return p.centroid.z; });
}

// Total order on a coordinate for the median selection: NaN sorts first, so
// the selection stays well defined on non-finite input.
inline bool coordinate_less(float a, float b) {
  if (std::isnan(a)) return !std::isnan(b);
  if (std::isnan(b)) return false;
  return a < b;
}

// Puts the element of rank floor(n / 2) by centroid coordinate on `axis` at
// that position, no greater one before it and no smaller one after it.
template <class Range>
std::size_t median_split(const Range& r, int axis) {
  const std::size_t mid = r.size() / 2;
  with_axis(axis, [&](auto coord) {
    r.select(mid, [&](const BvhPrimitive& a, const BvhPrimitive& b) { return coordinate_less(coord(a), coord(b)); });
    return 0;
  });
  return mid;
}

template <class Range>
MidpointSplit midpoint_split(const Range& r) {
  MidpointSplit out;
  out.bounds = union_of_boxes(r);
  if (r.size() < 2) return out;
  Aabb cb;
  for (std::size_t k = 0; k < r.size(); ++k) cb.grow(r.prim(k).centroid);
  const Vec3 e = cb.max - cb.min;
  const int axis = (e.x >= e.y && e.x >= e.z) ? 0 : (e.y >= e.z ? 1 : 2);
  if (!(e[axis] > 0.0f)) return out;
  const float middle = (cb.min[axis] + cb.max[axis]) * 0.5f;
  out.middle = with_axis(axis, [&](auto coord) {
    return partition(r, [&](const BvhPrimitive& p) { return coord(p) < middle; });
  });
  return out;
}

// ---------------------------------------------------------------------------
// Binned surface-area heuristic

struct SahPlane {
  int axis = -1;
  int plane = 0;
  float cost = std::numeric_limits<float>::infinity();
};

// Evaluates the 15 planes of each axis with a positive centroid extent.
// Planes are tried from 14 down to 0 and axes x, y, z; only a strictly lower
// cost replaces the best, so ties keep the earlier axis and higher plane.
inline SahPlane find_best_plane(const Bins& bins, const float extent[3]) {
  SahPlane best;
  for (int a = 0; a < 3; ++a) {
    if (!(extent[a] > 0.0f)) continue;
    // Left side of plane i = bins 0..i, right side = bins i+1..15.
    std::array<float, kBins> left_area;
    std::array<uint32_t, kBins> left_count;
    Box4 acc;
    uint32_t count = 0;
    for (int i = 0; i < kBins - 1; ++i) {
      acc.grow(bins.boxes[a][i]);
      count += bins.counts[a][i];
      left_area[i] = count > 0 ? surface_area(acc) : 0.0f;
      left_count[i] = count;
    }
    Box4 right;
    uint32_t right_count = 0;
    for (int i = kBins - 2; i >= 0; --i) {
      right.grow(bins.boxes[a][i + 1]);
      right_count += bins.counts[a][i + 1];
      if (left_count[i] == 0 || right_count == 0) continue;
      const float right_area = surface_area(right);
      const float cost = right_area * static_cast<float>(right_count) +
                         static_cast<float>(left_count[i]) * left_area[i];
      if (cost < best.cost) best = {a, i, cost};
    }
  }
  return best;
}

// ---------------------------------------------------------------------------
// One pending node

using support::saturating_mul;

/// A pending node over any view of its primitives.
template <class Range>
struct Item {
  Range range;
  std::span<uint32_t> references;
  uint64_t node = 0;
  uint64_t start = 0;
  bool is_split = false;
  uint64_t first_child = 0;
};

template <class Range>
BvhPassResult make_leaf(const Item<Range>& item, const Aabb& bounds) {
  const std::size_t n = item.range.size();
  for (std::size_t k = 0; k < n; ++k) item.references[k] = 3u * item.range.prim(k).triangle;
  BvhPassResult r;
  r.is_split = false;
  r.start = item.start;
  r.middle = item.start + n;
  r.end = item.start + n;
  r.node_index = item.node;
  r.node = {bounds, static_cast<uint32_t>(item.start), static_cast<uint32_t>(n)};
  return r;
}

template <class Range>
BvhPassResult make_split(const Item<Range>& item, const Aabb& bounds, std::size_t left) {
  BvhPassResult r;
  r.is_split = true;
  r.start = item.start;
  r.middle = item.start + left;
  r.end = item.start + item.range.size();
  r.first_child = item.first_child;
  r.node_index = item.node;
  r.node = {bounds, static_cast<uint32_t>(item.first_child), 0};
  return r;
}

template <class Range>
BvhPassResult split_or_leaf_by_midpoint(const Item<Range>& item) {
  const std::size_t n = item.range.size();
  const MidpointSplit m = midpoint_split(item.range);
  if (!m.middle || *m.middle == 0 || *m.middle == n) return make_leaf(item, m.bounds);
  return make_split(item, m.bounds, *m.middle);
}

template <class Range>
BvhPassResult process_item(const Item<Range>& item, const BvhBuildOptions& options) {
  const Range& range = item.range;
  const std::size_t n = range.size();
  if (!item.is_split) return make_leaf(item, union_of_boxes(range));
  if (options.midpoint_only) return split_or_leaf_by_midpoint(item);
  if (n < 2) return make_leaf(item, union_of_boxes(range));

  const Aabb cbox = centroid_bounds(range).box.to_aabb();
  const Vec3 ext = cbox.max - cbox.min;
  const float extent[3] = {ext.x, ext.y, ext.z};
  // 16 / e per axis, computed before the product with (c - min).
  const __m128 scale = _mm_setr_ps(16.0f / ext.x, 16.0f / ext.y, 16.0f / ext.z, 0.0f);
  const __m128 lo = _mm_setr_ps(cbox.min.x, cbox.min.y, cbox.min.z, 0.0f);

  const Bins bins = bin(range, scale, lo);
  const Aabb bounds = bins.bounds.to_aabb();
  const float area = bounds.surface_area();
  const SahPlane best = find_best_plane(bins, extent);

  if (best.axis < 0) {
    if (n <= saturating_mul(options.max_leaf_size, 4)) return make_leaf(item, bounds);
    return split_or_leaf_by_midpoint(item);
  }
  if (n <= saturating_mul(options.max_leaf_size, 2) && static_cast<float>(n) * area <= area + best.cost)
    return make_leaf(item, bounds);

  const int axis = best.axis;
  const float axis_scale = 16.0f / extent[axis];
  const float axis_lo = cbox.min[axis];
  const int plane = best.plane;
  std::size_t left = with_axis(axis, [&](auto coord) {
    return partition(range, [&](const BvhPrimitive& p) { return bin_of(axis_scale, coord(p), axis_lo) <= plane; });
  });
  if (left == 0 || left == n) left = median_split(range, axis);
  return make_split(item, bounds, left);
}

}  // namespace mathlib::data::bvh::pass_core
