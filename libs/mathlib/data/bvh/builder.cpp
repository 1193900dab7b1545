#include "mathlib/data/bvh/builder.hpp"

#include "mathlib/data/bvh/build_memory.hpp"
#include "mathlib/data/bvh/pass_core.hpp"
#include "mathlib/data/bvh/ray_tree.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cstddef>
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
// A level of this many ranges is split into independent subtrees.
constexpr std::size_t kSubtreeRanges = 64;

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
  // Corners' non-finite coordinates are left out of the box (the union
  // rule), so they cannot spoil the boxes of the nodes above.
  box = Aabb::empty();
  box.grow(p0);
  box.grow(p1);
  box.grow(p2);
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

// ---------------------------------------------------------------------------
// Subtrees
//
// Once a level holds enough ranges, each range's subtree is built on its own
// (one task per range, level by level inside it) and the subtrees are
// stitched into the node array afterwards. Ranges of one level are disjoint
// and in order, so the child slots a whole level reserves are the subtrees'
// reservations of that level concatenated in range order: numbering each
// subtree's slots by (local level, position) and offsetting them by prefix
// sums gives exactly the numbering of the level-by-level loop, and every
// range's work item computes the same result wherever it runs. This saves a
// pool-wide barrier per level for the deep levels.

struct Pending {
  uint64_t start, end, node;
};

// A node as a subtree records it: inner nodes point at their first child by
// its position among the slots of the next local level.
struct LocalNode {
  BvhNode node;
  bool is_inner = false;
};

struct Subtree {
  LocalNode root;
  // slots[l]: the child slots reserved while handling local level l.
  std::vector<std::vector<LocalNode>> slots;
};

Subtree build_subtree(const Pending& top, std::span<PackedPrimitive> records, std::span<uint32_t> refs,
                      const BvhBuildOptions& options) {
  struct LocalPending {
    uint64_t start, end;
    std::size_t list;   // local level whose slots hold the node (unused for the root)
    std::size_t index;  // position among those slots
    bool is_root;
  };
  Subtree st;
  std::vector<LocalPending> work{{top.start, top.end, 0, 0, true}};
  std::vector<LocalPending> next;
  for (std::size_t level = 0; !work.empty(); ++level) {
    next.clear();
    for (const LocalPending& p : work) {
      pass_core::Item<PackedRange> item;
      item.range = PackedRange{records.subspan(p.start, p.end - p.start)};
      item.references = refs.subspan(p.start, p.end - p.start);
      item.start = p.start;
      item.is_split = p.end - p.start > options.max_leaf_size;
      if (item.is_split) {
        if (st.slots.size() <= level) st.slots.resize(level + 1);
        item.first_child = st.slots[level].size();
        st.slots[level].resize(st.slots[level].size() + 2);
      }
      const BvhPassResult r = pass_core::process_item(item, options);
      LocalNode& target = p.is_root ? st.root : st.slots[p.list][p.index];
      target = {r.node, r.is_split};
      if (r.is_split) {
        next.push_back({r.start, r.middle, level, r.first_child, false});
        next.push_back({r.middle, r.end, level, r.first_child + 1, false});
      }
    }
    std::swap(work, next);
  }
  return st;
}

// Builds the subtrees of `work` (one level's ranges) and writes them into
// `nodes`, numbering their slots as the level-by-level loop would.
void build_subtrees(std::span<const Pending> work, std::span<PackedPrimitive> records, std::span<uint32_t> refs,
                    const BvhBuildOptions& options, Vector<BvhNode>& nodes) {
  std::vector<Subtree> subtrees(work.size());
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, work.size(), 1), [&](const auto& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i) subtrees[i] = build_subtree(work[i], records, refs, options);
  });

  std::size_t levels = 0;
  for (const Subtree& st : subtrees) levels = std::max(levels, st.slots.size());
  // base[i][l]: global index of subtree i's first slot of local level l.
  std::vector<std::vector<uint64_t>> base(subtrees.size(), std::vector<uint64_t>(levels + 1, 0));
  uint64_t next_index = nodes.size();
  for (std::size_t l = 0; l < levels; ++l)
    for (std::size_t i = 0; i < subtrees.size(); ++i) {
      base[i][l] = next_index;
      if (l < subtrees[i].slots.size()) next_index += subtrees[i].slots[l].size();
    }
  nodes.resize(next_index);

  auto global = [&](const LocalNode& ln, std::size_t i, std::size_t children_level) {
    BvhNode node = ln.node;
    if (ln.is_inner) node.first = static_cast<uint32_t>(base[i][children_level] + node.first);
    return node;
  };
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, subtrees.size(), 1), [&](const auto& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i) {
      const Subtree& st = subtrees[i];
      nodes[work[i].node] = global(st.root, i, 0);
      for (std::size_t l = 0; l < st.slots.size(); ++l)
        for (std::size_t k = 0; k < st.slots[l].size(); ++k) nodes[base[i][l] + k] = global(st.slots[l][k], i, l + 1);
    }
  });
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
      references_(std::move(references)),
      ray_tree_(std::make_shared<RayTreeCache>()) {}

Bvh Bvh::build(SharedArray<Vec3> positions, SharedArray<uint32_t> indices, BvhBuildOptions options) {
  if (!positions) positions = std::make_shared<const std::vector<Vec3>>();
  if (!indices) indices = std::make_shared<const std::vector<uint32_t>>();
  if (indices->size() > std::numeric_limits<uint32_t>::max())
    fail_invariant("Bvh::build: the corner index list holds 2^32 entries or more");

  const std::size_t n = indices->size() / 3;
  // Ranges of at most `leaf_size` triangles are leaves; larger ones reserve
  // two child slots and are split (or end as leaves) by their work item.
  const uint64_t leaf_size = options.max_leaf_size;
  // Split ranges are larger than the leaf size and disjoint within a level:
  // at most n - 1 of them become inner nodes and n / (leaf_size + 1) end as
  // leaves, two slots each, which bounds the node array; a level holds at
  // most two ranges per split range of the level before. Every working array
  // is reserved once at its bound (address space; only what is used is
  // touched) from one arena.
  const uint64_t leaves_bound = n == 0 ? 0 : n / (std::min<uint64_t>(leaf_size, n) + 1);
  const uint64_t split_bound = n == 0 ? 0 : (n - 1) + leaves_bound;
  const std::size_t max_nodes = 1 + 2 * split_bound;
  const std::size_t max_ranges = 2 * leaves_bound + 1;
  using Arena = build_memory::Arena;
  Arena arena(Arena::room_for<PackedPrimitive>(n) + Arena::room_for<BvhNode>(max_nodes) +
              2 * Arena::room_for<Pending>(max_ranges) + Arena::room_for<pass_core::Item<PackedRange>>(max_ranges) +
              Arena::room_for<BvhPassResult>(max_ranges));
  const build_memory::Allocator<std::byte> alloc(&arena);
  Vector<PackedPrimitive> records(n, alloc);
  if (!compute_packed_records(std::span<const uint32_t>(indices->data(), 3 * n), *positions, records))
    fail_invariant("Bvh::build: a corner index is not below the vertex count");

  auto refs = std::make_shared<std::vector<uint32_t>>();
  refs->reserve(n);
  build_memory::advise_huge_pages(refs->data(), n * sizeof(uint32_t));
  refs->resize(n, 0u);
  if (n == 0)
    return Bvh(std::move(positions), std::move(indices), std::make_shared<std::vector<BvhNode>>(), std::move(refs));

  Vector<BvhNode> nodes(alloc);
  nodes.reserve(max_nodes);
  // The root's box is the union of every triangle box; its own work item
  // computes exactly that and stores it below.
  nodes.push_back(BvhNode{});

  Vector<Pending> work(alloc);
  Vector<Pending> next(alloc);
  Vector<pass_core::Item<PackedRange>> items(alloc);
  Vector<BvhPassResult> results(alloc);
  work.reserve(max_ranges);
  next.reserve(max_ranges);
  items.reserve(max_ranges);
  results.reserve(max_ranges);
  work.push_back({0, n, 0});
  const std::span<PackedPrimitive> all_records(records);
  const std::span<uint32_t> all_refs(*refs);
  // Large meshes hand the subtrees of a wide enough level to separate tasks.
  const bool use_subtrees = n >= kParallelLevelSize;
  while (!work.empty() && !(use_subtrees && work.size() >= kSubtreeRanges)) {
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
  if (!work.empty()) build_subtrees(work, all_records, all_refs, options, nodes);

  auto shared_nodes = std::make_shared<std::vector<BvhNode>>();
  shared_nodes->reserve(nodes.size());
  build_memory::advise_huge_pages(shared_nodes->data(), nodes.size() * sizeof(BvhNode));
  shared_nodes->assign(nodes.begin(), nodes.end());
  return Bvh(std::move(positions), std::move(indices), std::move(shared_nodes), std::move(refs));
}

}  // namespace mathlib::data::bvh
