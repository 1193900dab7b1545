#pragma once

#include "mathlib/data/bvh/aabb.hpp"
#include "mathlib/data/bvh/bvh.hpp"
#include "mathlib/vec.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// The pieces of the hierarchy build (`Bvh::build` joins them): the
// per-triangle pass, the midpoint fallback split and the handling of one
// pending node of a level.
namespace mathlib::data::bvh {

/// A triangle's working record in the build, 16 bytes: its centroid and its
/// index. The build reorders these in place; the triangle boxes stay in
/// triangle order and are reached through `triangle`.
struct BvhPrimitive {
  Vec3 centroid;
  uint32_t triangle = 0;
  friend bool operator==(const BvhPrimitive&, const BvhPrimitive&) = default;
};
static_assert(sizeof(BvhPrimitive) == 16);

/// The per-triangle pass. For triangle t (corners indices[3t .. 3t + 2],
/// positions p0, p1, p2) writes primitives[t] = (((p0 + p1) + p2) / 3,
/// first_triangle + t) and boxes[t] = the component-wise min and max of the
/// corners. Triangles taken: indices.size() / 3; output spans shorter than
/// that end the program (a caller bug). Runs on the oneTBB pool; the values
/// do not depend on the threads. Returns false when some corner index is not
/// below positions.size(); that triangle's outputs are then left unwritten.
bool compute_primitive_bounds(std::span<const uint32_t> indices, std::span<const Vec3> positions,
                              uint32_t first_triangle, std::span<BvhPrimitive> primitives,
                              std::span<Aabb> boxes);

/// Result of `split_midpoint`: the union box of the range's triangle boxes
/// and, when a split was made, the number of primitives moved to the front
/// (possibly 0 or the whole range).
struct MidpointSplit {
  Aabb bounds;
  std::optional<std::size_t> middle;
};

/// The midpoint fallback split. No split with fewer than 2 primitives or when
/// the largest centroid extent (x, else y, else z on ties) is not positive;
/// otherwise partitions `primitives` in place (unstable) so that those whose
/// centroid coordinate is below the middle of the centroid range come first.
/// `boxes` is indexed by triangle. Calling thread only.
MidpointSplit split_midpoint(std::span<BvhPrimitive> primitives, std::span<const Aabb> boxes);

/// One pending node of a tree level handed to `build_pass_item`: its slices
/// of the primitive records and of the reference array (disjoint from every
/// other item's), its node index, its range start, and for a split item the
/// index of its first reserved child slot.
struct BvhWorkItem {
  std::span<BvhPrimitive> primitives;
  std::span<uint32_t> references;
  uint64_t node = 0;
  uint64_t start = 0;
  bool is_split = false;
  uint64_t first_child = 0;
};

/// What one work item made of its node: the finished node and, for a split,
/// the boundary `middle` between the children's ranges [start, middle) and
/// [middle, end).
struct BvhPassResult {
  bool is_split = false;
  uint64_t start = 0;
  uint64_t middle = 0;
  uint64_t end = 0;
  uint64_t first_child = 0;
  uint64_t node_index = 0;
  BvhNode node;
};

/// Handles one work item: reorders its primitive records, fills its reference
/// slice when the node becomes a leaf (3 x triangle per entry, in record
/// order) and returns the node. A split item may still become a leaf. Large
/// items split their own binning across the oneTBB pool in fixed chunks, so
/// the result never depends on the threads. Items with disjoint slices may
/// run concurrently.
BvhPassResult build_pass_item(const BvhWorkItem& item, std::span<const Aabb> boxes,
                              const BvhBuildOptions& options);

}  // namespace mathlib::data::bvh
