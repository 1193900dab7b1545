#pragma once

// The copy of a hierarchy that closest-hit rays walk (internal to the
// queries' .cpp files; the stored layout stays the binary tree of `BvhNode`).
//
// Three binary levels make one node of eight slots, and every leaf's triangles
// sit in the copy itself, eight to a block with their corners side by side,
// so that a ray tests eight boxes or eight triangles at once (four at a time
// where the processor has no 256-bit vectors) and reads memory in order. A
// ray that walks the copy meets exactly the nodes and triangles it meets
// walking the binary tree, in the same order: the node of a binary
// inner node P holds, in the order of a depth-first walk that takes first
// children first, the nodes three levels below P, or the leaves met on the
// way there. Testing such a descendant's box when P is expanded, instead of
// when its parent is, gives the same walk for rays without NaN hazards: a box
// lies inside its parent's and the slab test is monotonic, so a descendant
// that passes has ancestors that pass too, and pending entries are tested
// again against the best distance when popped.

#include "mathlib/data/bvh/aabb.hpp"
#include "mathlib/data/bvh/bvh.hpp"
#include "mathlib/data/bvh/ray_core.hpp"

#include <cstdint>
#include <atomic>
#include <mutex>
#include <span>
#include <vector>

namespace mathlib::data::bvh {

/// A slot refers to a `RayNode` by its index, or to a leaf: the leaf bit,
/// the index of the leaf's first triangle block shifted by `kLeafCountBits`,
/// and the leaf's triangle count less one in the low bits. An empty slot
/// holds `kEmptySlot` and a box (lo = hi = +infinity on every axis) that no
/// ray without NaN hazards enters.
inline constexpr uint32_t kLeafSlot = 0x80000000u;
inline constexpr uint32_t kLeafCountBits = 8;
inline constexpr uint32_t kMaxLeafCount = 1u << kLeafCountBits;
inline constexpr uint32_t kMaxLeafBlocks = 1u << (31 - kLeafCountBits);
inline constexpr uint32_t kEmptySlot = 0xFFFFFFFFu;

inline constexpr uint32_t leaf_slot(uint32_t first_block, uint32_t count) {
  return kLeafSlot | first_block << kLeafCountBits | (count - 1);
}
inline constexpr uint32_t leaf_first_block(uint32_t slot) { return (slot & ~kLeafSlot) >> kLeafCountBits; }
inline constexpr uint32_t leaf_count(uint32_t slot) { return (slot & (kMaxLeafCount - 1)) + 1; }

/// Eight slots: their boxes by axis and lane (`lo[axis][slot]`) and what
/// each refers to. 224 bytes.
inline constexpr int kRaySlots = 8;
struct alignas(32) RayNode {
  float lo[3][kRaySlots];
  float hi[3][kRaySlots];
  uint32_t slot[kRaySlots];
};
static_assert(sizeof(RayNode) == 224);

/// Eight triangles, corner by corner and axis by axis
/// (`corner[c][axis][lane]`), with their reference entries (triangle index x
/// 3); lanes past a leaf's count hold zeros. 320 bytes.
inline constexpr uint32_t kRayLanes = 8;
struct alignas(32) RayTriangles {
  float corner[3][3][kRayLanes];
  uint32_t reference[kRayLanes];
};
static_assert(sizeof(RayTriangles) == 320);

/// A leaf's triangles are `count` lanes of the blocks from its first one on,
/// in the order of the leaf's reference entries.
struct RayTree {
  /// False for a tree the slots cannot describe (a leaf of more than 256
  /// triangles, as many copies of one triangle make; 2^23 blocks or more):
  /// its rays walk the stored tree.
  bool usable = false;
  std::vector<RayNode> nodes;
  std::vector<RayTriangles> triangles;
  /// What the root (binary node 0) became.
  uint32_t root = kEmptySlot;
  /// The copy is larger than the caches: walks fetch ahead what they will
  /// visit.
  bool prefetch = false;
};

/// Builds the copy of `bvh` (which must have nodes). Calling thread, with
/// the oneTBB pool for the triangles.
RayTree build_ray_tree(const Bvh& bvh);

/// How many slots a walk tests at once: eight where the processor has AVX2,
/// else four; tests ask for four to check that walk on any processor.
enum class RayWalkWidth { Widest, Four };

/// The nearest hit of a ray without NaN hazards (`RaySetup::is_regular`)
/// over the copy: exactly what the walk of the stored tree finds, ties
/// included. `root_bounds` is the stored root's box; (kx, kz) the ray's
/// axis permutation. Any thread.
RayResult walk_ray_tree(int kx, int kz, const RaySetup& s, const RayTree& tree, const Aabb& root_bounds,
                        RayWalkWidth width = RayWalkWidth::Widest);

/// The nearest hit of any ray by the walk of the stored binary tree, node by
/// node with the NaN-aware box test: what `walk_ray_tree` must match for
/// every ray without NaN hazards, and what serves the others. Any thread.
RayResult walk_stored_tree(int kx, int kz, const RaySetup& s, const Bvh& bvh);

/// The copy of one hierarchy, made by the first ray that needs it and shared
/// by every copy of the `Bvh`. Any thread.
struct RayTreeCache {
  std::once_flag once;
  std::atomic<bool> made{false};  // set (release) once `tree` is complete
  RayTree tree;

  const RayTree& get(const Bvh& bvh) {
    // Every ray asks: the flag answers without the once-call's own check.
    if (!made.load(std::memory_order_acquire))
      std::call_once(once, [&] {
        tree = build_ray_tree(bvh);
        made.store(true, std::memory_order_release);
      });
    return tree;
  }
};

}  // namespace mathlib::data::bvh
