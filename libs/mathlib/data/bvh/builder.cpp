#include "mathlib/data/bvh/builder.hpp"

#include "mathlib/data/bvh/build_memory.hpp"
#include "mathlib/data/bvh/pass_core.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <utility>

// Sections:
//   - per-triangle pass
//   - public pieces (compute_primitive_bounds, split_midpoint, build_pass_item)
//   - the level loop (Bvh::build)
namespace mathlib::data::bvh {
namespace {

using build_memory::Vector;
using pass_core::PackedPrimitive;
using pass_core::PackedRange;
using pass_core::SplitRange;

// Meshes up to this many triangles compute their records in one plain loop.
constexpr std::size_t kSerialPrimitiveLimit = 16383;
// Levels over fewer primitives run on the calling thread; larger ones are
// one parallel loop over their items. Either way every item computes the
// same result, so the tree does not depend on this choice.
constexpr std::size_t kParallelLevelSize = 16384;
constexpr std::size_t kLevelGrain = 2048;

[[noreturn]] void fail_invariant(const char* message) {
  std::fputs(message, stderr);
  std::fputc('\n', stderr);
  std::abort();
}

// ---------------------------------------------------------------------------
// Per-triangle pass

// Writes triangle t's record and box; false when a corner is out of range.
inline bool compute_one(std::span<const uint32_t> indices, std::span<const Vec3> positions, std::size_t t,
                        uint32_t triangle, BvhPrimitive& prim, Aabb& box) {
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

// The records of the build itself, each carrying its box. Meshes of up to
// 16,383 triangles take one plain loop, larger ones the pool; the values are
// the same.
bool compute_packed_records(std::span<const uint32_t> indices, std::span<const Vec3> positions,
                            std::span<PackedPrimitive> out) {
  const std::size_t n = indices.size() / 3;
  auto run = [&](std::size_t b, std::size_t e) {
    bool ok = true;
    for (std::size_t t = b; t < e; ++t)
      ok &= compute_one(indices, positions, t, static_cast<uint32_t>(t), out[t].prim, out[t].box);
    return ok;
  };
  if (n <= kSerialPrimitiveLimit) return run(0, n);
  std::atomic<bool> ok{true};
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 4096), [&](const auto& r) {
    if (!run(r.begin(), r.end())) ok.store(false, std::memory_order_relaxed);
  });
  return ok.load();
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
  return pass_core::midpoint_split(SplitRange{primitives, boxes});
}

BvhPassResult build_pass_item(const BvhWorkItem& item, std::span<const Aabb> boxes,
                              const BvhBuildOptions& options) {
  pass_core::Item<SplitRange> core{SplitRange{item.primitives, boxes}, item.references, item.node, item.start,
                                   item.is_split, item.first_child};
  return pass_core::process_item(core, options);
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
  Vector<PackedPrimitive> records(n);
  if (!compute_packed_records(std::span<const uint32_t>(indices->data(), 3 * n), *positions, records))
    fail_invariant("Bvh::build: a corner index is not below the vertex count");

  auto refs = std::make_shared<std::vector<uint32_t>>();
  refs->reserve(n);
  build_memory::advise_huge_pages(refs->data(), n * sizeof(uint32_t));
  refs->resize(n, 0u);
  if (n == 0)
    return Bvh(std::move(positions), std::move(indices), std::make_shared<std::vector<BvhNode>>(), std::move(refs));

  // Ranges of at most `leaf_size` triangles are leaves; larger ones reserve
  // two child slots and are split (or end as leaves) by their work item.
  const uint64_t leaf_size = options.max_leaf_size;
  // Split ranges are larger than the leaf size and disjoint within a level:
  // at most n - 1 of them become inner nodes and n / (leaf_size + 1) end as
  // leaves, two slots each, which bounds every working array below (the
  // reservations are address space; only what is used is touched).
  const uint64_t split_bound = (n - 1) + n / (std::min<uint64_t>(leaf_size, n) + 1);
  Vector<BvhNode> nodes;
  nodes.reserve(1 + 2 * split_bound);
  // The root's box is the union of every triangle box; its own work item
  // computes exactly that and stores it below.
  nodes.push_back(BvhNode{});

  struct Pending {
    uint64_t start, end, node;
  };
  const std::size_t max_ranges = 2 * (n / (std::min<uint64_t>(leaf_size, n) + 1)) + 1;
  Vector<Pending> work;
  Vector<Pending> next;
  Vector<pass_core::Item<PackedRange>> items;
  Vector<BvhPassResult> results;
  work.reserve(max_ranges);
  next.reserve(max_ranges);
  items.reserve(max_ranges);
  results.reserve(max_ranges);
  work.push_back({0, n, 0});
  const std::span<PackedPrimitive> all_records(records);
  const std::span<uint32_t> all_refs(*refs);
  while (!work.empty()) {
    // Child slots are appended in the order of the level's ranges, so nodes
    // are numbered level by level, children in the order of their parents.
    items.clear();
    std::size_t level_size = 0;
    for (const Pending& p : work) {
      level_size += p.end - p.start;
      auto& item = items.emplace_back();
      item.range = PackedRange{all_records.subspan(p.start, p.end - p.start)};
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
    // The items own disjoint slices of the records and the references; each
    // writes only its own result, in item order.
    results.resize(items.size());
    auto run_items = [&](std::size_t b, std::size_t e) {
      for (std::size_t i = b; i != e; ++i) results[i] = pass_core::process_item(items[i], options);
    };
    if (level_size < kParallelLevelSize) {
      // Handing a small level to the pool costs more than the level itself.
      run_items(0, items.size());
    } else {
      // Chunks of about kLevelGrain primitives on average.
      const std::size_t grain = std::max<std::size_t>(1, kLevelGrain * items.size() / level_size);
      tbb::parallel_for(tbb::blocked_range<std::size_t>(0, items.size(), grain),
                        [&](const auto& r) { run_items(r.begin(), r.end()); });
    }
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
  build_memory::advise_huge_pages(shared_nodes->data(), nodes.size() * sizeof(BvhNode));
  shared_nodes->assign(nodes.begin(), nodes.end());
  return Bvh(std::move(positions), std::move(indices), std::move(shared_nodes), std::move(refs));
}

}  // namespace mathlib::data::bvh
