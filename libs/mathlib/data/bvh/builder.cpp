#include "mathlib/data/bvh/builder.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <emmintrin.h>
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

// Sections:
//   - working memory
//   - box and bin helpers (SSE; min/max keep the operand order of Aabb::grow)
//   - per-triangle pass
//   - partitioning and the midpoint split
//   - binned surface-area heuristic
//   - one work item
//   - the level loop (Bvh::build)
namespace mathlib::data::bvh {
namespace {

constexpr int kBins = 16;
// Ranges at least this large bin their primitives in fixed chunks on the
// pool. The chunking depends only on the range, never on the threads, so the
// merged bins (and any signed zero they hold) are the same on every run.
constexpr std::size_t kParallelBinThreshold = 1u << 15;
constexpr std::size_t kBinChunk = 1u << 14;
// Meshes up to this many triangles compute their records in one plain loop.
constexpr std::size_t kSerialPrimitiveLimit = 16383;

[[noreturn]] void fail_invariant(const char* message) {
  std::fputs(message, stderr);
  std::fputc('\n', stderr);
  std::abort();
}

uint64_t saturating_mul(uint64_t a, uint64_t k) {
  return a > std::numeric_limits<uint64_t>::max() / k ? std::numeric_limits<uint64_t>::max() : a * k;
}

// ---------------------------------------------------------------------------
// Working memory
//
// A build of a large mesh touches tens of megabytes of fresh memory; faulting
// it in 4 KiB pages costs about as much as the binning itself. Large working
// arrays are therefore mapped with transparent huge pages requested, and
// their elements are default-initialised (left unwritten when trivial) since
// every one is written before it is read.

constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kHugeThreshold = std::size_t{1} << 20;

// Asks for huge pages over the 2 MiB-aligned interior of [p, p + bytes).
void advise_huge_pages(void* p, std::size_t bytes) {
  const auto begin = (reinterpret_cast<std::uintptr_t>(p) + kHugePage - 1) & ~(kHugePage - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(kHugePage - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

template <class T>
struct BuildAllocator {
  using value_type = T;
  BuildAllocator() = default;
  template <class U>
  BuildAllocator(const BuildAllocator<U>&) {}

  T* allocate(std::size_t n) {
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kHugeThreshold) return std::allocator<T>{}.allocate(n);
    // Map one huge page more than needed and trim both ends to alignment.
    const std::size_t len = (bytes + kHugePage - 1) & ~(kHugePage - 1);
    void* raw = mmap(nullptr, len + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const auto base = reinterpret_cast<std::uintptr_t>(raw);
    const auto aligned = (base + kHugePage - 1) & ~(kHugePage - 1);
    if (aligned > base) munmap(raw, aligned - base);
    const std::size_t tail = base + len + kHugePage - (aligned + len);
    if (tail > 0) munmap(reinterpret_cast<void*>(aligned + len), tail);
    madvise(reinterpret_cast<void*>(aligned), len, MADV_HUGEPAGE);
    return reinterpret_cast<T*>(aligned);
  }
  void deallocate(T* p, std::size_t n) {
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kHugeThreshold) return std::allocator<T>{}.deallocate(p, n);
    munmap(p, (bytes + kHugePage - 1) & ~(kHugePage - 1));
  }
  // Aggregates of plain values (implicit-lifetime types) are left unwritten
  // until the build fills them.
  template <class U>
  void construct(U* p) noexcept {
    if constexpr (!(std::is_aggregate_v<U> && std::is_trivially_copyable_v<U>)) ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  template <class U>
  bool operator==(const BuildAllocator<U>&) const {
    return true;
  }
};

template <class T>
using BuildVector = std::vector<T, BuildAllocator<T>>;

// ---------------------------------------------------------------------------
// Box and bin helpers

// _mm_min_ps(a, b) is a < b ? a : b lane by lane, exactly mathlib::min, and
// likewise for max: the vector code gives the same boxes as Aabb::grow.
struct Box4 {
  __m128 lo = _mm_set1_ps(std::numeric_limits<float>::infinity());
  __m128 hi = _mm_set1_ps(-std::numeric_limits<float>::infinity());

  void grow(__m128 blo, __m128 bhi) {
    lo = _mm_min_ps(lo, blo);
    hi = _mm_max_ps(hi, bhi);
  }
  void grow(const Box4& b) { grow(b.lo, b.hi); }

  Aabb to_aabb() const {
    alignas(16) float l[4];
    alignas(16) float h[4];
    _mm_store_ps(l, lo);
    _mm_store_ps(h, hi);
    return {{l[0], l[1], l[2]}, {h[0], h[1], h[2]}};
  }
};

// Loads a box without reading past its 24 bytes: the low half from min x,
// the high half from min z shuffled down by one lane. Lane 3 is junk.
inline void load_box(const Aabb& b, __m128& lo, __m128& hi) {
  const float* f = &b.min.x;
  lo = _mm_loadu_ps(f);
  hi = _mm_shuffle_ps(_mm_loadu_ps(f + 2), _mm_loadu_ps(f + 2), _MM_SHUFFLE(0, 3, 2, 1));
}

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

struct CentroidBounds {
  Box4 box;
  void merge(const CentroidBounds& o) { box.grow(o.box); }
};

CentroidBounds centroid_bounds_serial(std::span<const BvhPrimitive> prims) {
  CentroidBounds cb;
  for (const auto& p : prims) {
    const __m128 c = load_centroid(p);
    cb.box.grow(c, c);
  }
  return cb;
}

void bin_serial(std::span<const BvhPrimitive> prims, std::span<const Aabb> boxes, __m128 scale,
                __m128 lo, Bins& bins) {
  for (const auto& p : prims) {
    __m128 blo, bhi;
    load_box(boxes[p.triangle], blo, bhi);
    const __m128i b = bins_of(scale, load_centroid(p), lo);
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
}

// Runs `body(chunk_begin, chunk_end, slot)` over fixed chunks of `n` on the
// pool and returns the per-chunk results for an in-order merge.
template <class Result, class Body>
std::vector<Result> run_chunks(std::size_t n, Body body) {
  const std::size_t chunks = (n + kBinChunk - 1) / kBinChunk;
  std::vector<Result> out(chunks);
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, chunks, 1), [&](const auto& r) {
    for (std::size_t c = r.begin(); c != r.end(); ++c)
      body(c * kBinChunk, std::min(n, (c + 1) * kBinChunk), out[c]);
  });
  return out;
}

CentroidBounds centroid_bounds(std::span<const BvhPrimitive> prims) {
  if (prims.size() < kParallelBinThreshold) return centroid_bounds_serial(prims);
  auto parts = run_chunks<CentroidBounds>(prims.size(), [&](std::size_t b, std::size_t e, CentroidBounds& out) {
    out = centroid_bounds_serial(prims.subspan(b, e - b));
  });
  CentroidBounds cb = parts[0];
  for (std::size_t i = 1; i < parts.size(); ++i) cb.merge(parts[i]);
  return cb;
}

void bin(std::span<const BvhPrimitive> prims, std::span<const Aabb> boxes, __m128 scale, __m128 lo,
         Bins& bins) {
  if (prims.size() < kParallelBinThreshold) return bin_serial(prims, boxes, scale, lo, bins);
  auto parts = run_chunks<Bins>(prims.size(), [&](std::size_t b, std::size_t e, Bins& out) {
    bin_serial(prims.subspan(b, e - b), boxes, scale, lo, out);
  });
  bins = parts[0];
  for (std::size_t i = 1; i < parts.size(); ++i) bins.merge(parts[i]);
}

Aabb union_of_boxes(std::span<const BvhPrimitive> prims, std::span<const Aabb> boxes) {
  Box4 b;
  for (const auto& p : prims) {
    __m128 lo, hi;
    load_box(boxes[p.triangle], lo, hi);
    b.grow(lo, hi);
  }
  return b.to_aabb();
}

// ---------------------------------------------------------------------------
// Per-triangle pass

// Writes triangle t's record and box; false when a corner is out of range.
inline bool compute_one(std::span<const uint32_t> indices, std::span<const Vec3> positions,
                        std::size_t t, uint32_t triangle, BvhPrimitive& prim, Aabb& box) {
  const uint32_t i0 = indices[3 * t], i1 = indices[3 * t + 1], i2 = indices[3 * t + 2];
  const std::size_t nv = positions.size();
  if (i0 >= nv || i1 >= nv || i2 >= nv) return false;
  const Vec3 p0 = positions[i0], p1 = positions[i1], p2 = positions[i2];
  prim.centroid = ((p0 + p1) + p2) / 3.0f;
  prim.triangle = triangle;
  box.min = mathlib::min(mathlib::min(p0, p1), p2);
  box.max = mathlib::max(mathlib::max(p0, p1), p2);
  return true;
}

bool compute_primitive_bounds_serial(std::span<const uint32_t> indices, std::span<const Vec3> positions,
                                     uint32_t first_triangle, std::span<BvhPrimitive> primitives,
                                     std::span<Aabb> boxes) {
  const std::size_t n = indices.size() / 3;
  bool ok = true;
  for (std::size_t t = 0; t < n; ++t)
    ok &= compute_one(indices, positions, t, first_triangle + static_cast<uint32_t>(t), primitives[t], boxes[t]);
  return ok;
}

// ---------------------------------------------------------------------------
// Partitioning and the midpoint split

// In place and unstable: a front index walks up; an item that goes left
// stays, one that goes right is swapped with the last unexamined item.
// Returns the number of items in front.
template <class GoesLeft>
std::size_t partition_primitives(std::span<BvhPrimitive> prims, GoesLeft goes_left) {
  std::size_t front = 0;
  std::size_t back = prims.size();
  while (front < back) {
    if (goes_left(prims[front])) {
      ++front;
    } else {
      --back;
      std::swap(prims[front], prims[back]);
    }
  }
  return front;
}

// Total order on a coordinate for the median selection: NaN sorts first, so
// the selection stays well defined on non-finite input.
inline bool coordinate_less(float a, float b) {
  if (std::isnan(a)) return !std::isnan(b);
  if (std::isnan(b)) return false;
  return a < b;
}

std::size_t median_split(std::span<BvhPrimitive> prims, int axis) {
  const std::size_t mid = prims.size() / 2;
  std::nth_element(prims.begin(), prims.begin() + static_cast<std::ptrdiff_t>(mid), prims.end(),
                   [axis](const BvhPrimitive& a, const BvhPrimitive& b) {
                     return coordinate_less(a.centroid[axis], b.centroid[axis]);
                   });
  return mid;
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

SahPlane find_best_plane(const Bins& bins, const float extent[3]) {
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
// One work item

BvhPassResult make_leaf(const BvhWorkItem& item, const Aabb& bounds) {
  const std::size_t n = item.primitives.size();
  for (std::size_t k = 0; k < n; ++k) item.references[k] = 3u * item.primitives[k].triangle;
  BvhPassResult r;
  r.is_split = false;
  r.start = item.start;
  r.middle = item.start + n;
  r.end = item.start + n;
  r.node_index = item.node;
  r.node = {bounds, static_cast<uint32_t>(item.start), static_cast<uint32_t>(n)};
  return r;
}

BvhPassResult make_split(const BvhWorkItem& item, const Aabb& bounds, std::size_t left) {
  BvhPassResult r;
  r.is_split = true;
  r.start = item.start;
  r.middle = item.start + left;
  r.end = item.start + item.primitives.size();
  r.first_child = item.first_child;
  r.node_index = item.node;
  r.node = {bounds, static_cast<uint32_t>(item.first_child), 0};
  return r;
}

BvhPassResult split_or_leaf_by_midpoint(const BvhWorkItem& item, std::span<const Aabb> boxes) {
  const std::size_t n = item.primitives.size();
  const MidpointSplit m = split_midpoint(item.primitives, boxes);
  if (!m.middle || *m.middle == 0 || *m.middle == n) return make_leaf(item, m.bounds);
  return make_split(item, m.bounds, *m.middle);
}

}  // namespace

// ---------------------------------------------------------------------------
// Public pieces

bool compute_primitive_bounds(std::span<const uint32_t> indices, std::span<const Vec3> positions,
                              uint32_t first_triangle, std::span<BvhPrimitive> primitives,
                              std::span<Aabb> boxes) {
  const std::size_t n = indices.size() / 3;
  if (primitives.size() < n || boxes.size() < n)
    fail_invariant("compute_primitive_bounds: output spans are shorter than the triangle count");
  std::atomic<bool> ok{true};
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 4096), [&](const auto& r) {
    bool local = true;
    for (std::size_t t = r.begin(); t != r.end(); ++t)
      local &= compute_one(indices, positions, t, first_triangle + static_cast<uint32_t>(t), primitives[t], boxes[t]);
    if (!local) ok.store(false, std::memory_order_relaxed);
  });
  return ok.load();
}

MidpointSplit split_midpoint(std::span<BvhPrimitive> primitives, std::span<const Aabb> boxes) {
  MidpointSplit out;
  out.bounds = union_of_boxes(primitives, boxes);
  if (primitives.size() < 2) return out;
  Aabb cb;
  for (const auto& p : primitives) cb.grow(p.centroid);
  const Vec3 e = cb.max - cb.min;
  const int axis = (e.x >= e.y && e.x >= e.z) ? 0 : (e.y >= e.z ? 1 : 2);
  if (!(e[axis] > 0.0f)) return out;
  const float middle = (cb.min[axis] + cb.max[axis]) * 0.5f;
  out.middle = partition_primitives(primitives, [&](const BvhPrimitive& p) { return p.centroid[axis] < middle; });
  return out;
}

BvhPassResult build_pass_item(const BvhWorkItem& item, std::span<const Aabb> boxes,
                              const BvhBuildOptions& options) {
  const std::size_t n = item.primitives.size();
  if (!item.is_split) return make_leaf(item, union_of_boxes(item.primitives, boxes));
  if (options.midpoint_only) return split_or_leaf_by_midpoint(item, boxes);
  if (n < 2) return make_leaf(item, union_of_boxes(item.primitives, boxes));

  const CentroidBounds cb = centroid_bounds(item.primitives);
  const Aabb cbox = cb.box.to_aabb();
  const Vec3 ext = cbox.max - cbox.min;
  const float extent[3] = {ext.x, ext.y, ext.z};
  // 16 / e per axis, computed before the product with (c - min).
  const __m128 scale = _mm_setr_ps(16.0f / ext.x, 16.0f / ext.y, 16.0f / ext.z, 0.0f);
  const __m128 lo = _mm_setr_ps(cbox.min.x, cbox.min.y, cbox.min.z, 0.0f);

  Bins bins;
  bin(item.primitives, boxes, scale, lo, bins);
  const Aabb bounds = bins.bounds.to_aabb();
  const float area = bounds.surface_area();
  const SahPlane best = find_best_plane(bins, extent);

  if (best.axis < 0) {
    if (n <= saturating_mul(options.max_leaf_size, 4)) return make_leaf(item, bounds);
    return split_or_leaf_by_midpoint(item, boxes);
  }
  if (n <= saturating_mul(options.max_leaf_size, 2) &&
      static_cast<float>(n) * area <= area + best.cost)
    return make_leaf(item, bounds);

  const int axis = best.axis;
  const float axis_scale = 16.0f / extent[axis];
  const float axis_lo = cbox.min[axis];
  const int plane = best.plane;
  // One loop per axis, so the coordinate is read without a runtime index.
  auto by_bin = [&](auto coordinate) {
    return partition_primitives(item.primitives, [&](const BvhPrimitive& p) {
      return bin_of(axis_scale, coordinate(p), axis_lo) <= plane;
    });
  };
  std::size_t left = axis == 0   ? by_bin([](const BvhPrimitive& p) { return p.centroid.x; })
                     : axis == 1 ? by_bin([](const BvhPrimitive& p) { return p.centroid.y; })
                                 : by_bin([](const BvhPrimitive& p) { return p.centroid.z; });
  if (left == 0 || left == n) left = median_split(item.primitives, axis);
  return make_split(item, bounds, left);
}

// ---------------------------------------------------------------------------
// The level loop

Bvh::Bvh()
    : Bvh(std::make_shared<const std::vector<Vec3>>(), std::make_shared<const std::vector<uint32_t>>(),
          std::make_shared<const std::vector<BvhNode>>(), std::make_shared<const std::vector<uint32_t>>()) {}

Bvh::Bvh(SharedArray<Vec3> positions, SharedArray<uint32_t> indices, SharedArray<BvhNode> nodes,
         SharedArray<uint32_t> references)
    : positions_(std::move(positions)),
      indices_(std::move(indices)),
      nodes_(std::move(nodes)),
      references_(std::move(references)) {}

Bvh Bvh::build(SharedArray<Vec3> positions, SharedArray<uint32_t> indices, BvhBuildOptions options) {
  if (!positions) positions = std::make_shared<const std::vector<Vec3>>();
  if (!indices) indices = std::make_shared<const std::vector<uint32_t>>();
  if (indices->size() > std::numeric_limits<uint32_t>::max())
    fail_invariant("Bvh::build: the corner index list holds 2^32 entries or more");

  const std::size_t n = indices->size() / 3;
  std::span<const uint32_t> corner_list(indices->data(), 3 * n);
  BuildVector<BvhPrimitive> prims(n);
  BuildVector<Aabb> boxes(n);
  const bool ok = n <= kSerialPrimitiveLimit
                      ? compute_primitive_bounds_serial(corner_list, *positions, 0, prims, boxes)
                      : compute_primitive_bounds(corner_list, *positions, 0, prims, boxes);
  if (!ok) fail_invariant("Bvh::build: a corner index is not below the vertex count");

  auto refs = std::make_shared<std::vector<uint32_t>>();
  refs->reserve(n);
  advise_huge_pages(refs->data(), n * sizeof(uint32_t));
  refs->resize(n, 0u);
  if (n == 0)
    return Bvh(std::move(positions), std::move(indices), std::make_shared<std::vector<BvhNode>>(), std::move(refs));

  const uint64_t leaf_size = options.max_leaf_size;
  const uint64_t reserve_leaf = std::max<uint64_t>(leaf_size, 1);
  BuildVector<BvhNode> nodes;
  nodes.reserve(2 * ((n + reserve_leaf - 1) / reserve_leaf) - 1);
  // The root's box is the union of every triangle box; its own work item
  // computes exactly that and stores it below.
  nodes.push_back(BvhNode{});

  // A level holds at most two ranges per split range of the level before,
  // and split ranges are disjoint and larger than the leaf size.
  const std::size_t max_ranges = 2 * (n / (std::min<uint64_t>(leaf_size, n) + 1)) + 1;
  struct Pending {
    uint64_t start, end, node;
  };
  BuildVector<Pending> work;
  BuildVector<Pending> next;
  BuildVector<BvhWorkItem> items;
  BuildVector<BvhPassResult> results;
  work.reserve(max_ranges);
  next.reserve(max_ranges);
  items.reserve(max_ranges);
  results.reserve(max_ranges);
  work.push_back({0, n, 0});
  const std::span<BvhPrimitive> all_prims(prims);
  const std::span<uint32_t> all_refs(*refs);
  const std::span<const Aabb> all_boxes(boxes);
  while (!work.empty()) {
    items.clear();
    for (const Pending& p : work) {
      BvhWorkItem& item = items.emplace_back();
      item.primitives = all_prims.subspan(p.start, p.end - p.start);
      item.references = all_refs.subspan(p.start, p.end - p.start);
      item.node = p.node;
      item.start = p.start;
      item.is_split = p.end - p.start > leaf_size;
      item.first_child = 0;
      if (item.is_split) {
        item.first_child = nodes.size();
        nodes.push_back(BvhNode{});
        nodes.push_back(BvhNode{});
      }
    }
    results.resize(items.size());
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, items.size(), 1), [&](const auto& r) {
      for (std::size_t i = r.begin(); i != r.end(); ++i) results[i] = build_pass_item(items[i], all_boxes, options);
    });
    next.clear();
    for (const BvhPassResult& r : results) {
      nodes[r.node_index] = r.node;
      if (r.is_split) {
        next.push_back({r.start, r.middle, r.first_child});
        next.push_back({r.middle, r.end, r.first_child + 1});
      }
    }
    std::swap(work, next);
  }

  auto shared_nodes = std::make_shared<std::vector<BvhNode>>();
  shared_nodes->reserve(nodes.size());
  advise_huge_pages(shared_nodes->data(), nodes.size() * sizeof(BvhNode));
  shared_nodes->assign(nodes.begin(), nodes.end());
  return Bvh(std::move(positions), std::move(indices), std::move(shared_nodes), std::move(refs));
}

}  // namespace mathlib::data::bvh
