#pragma once

#include "mathlib/data/bvh/aabb.hpp"
#include "mathlib/vec.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

// The bounding-volume hierarchy over the triangles of one surface: a binary,
// axis-aligned tree built top-down with a 16-bin surface-area heuristic, one
// tree level at a time, and the sphere and ray queries over it.
namespace mathlib::data::bvh {

/// One node, 32 bytes. `count` > 0: a leaf whose triangles are the reference
/// entries `first` .. `first + count - 1`. `count` == 0: an inner node whose
/// children are nodes `first` (lower centroids) and `first + 1`. Spare slots
/// (reserved for a range that ended as a leaf) hold the empty box and zeros;
/// no node refers to them.
struct BvhNode {
  Aabb bounds;
  uint32_t first = 0;
  uint32_t count = 0;

  bool is_leaf() const { return count > 0; }
  friend bool operator==(const BvhNode&, const BvhNode&) = default;
};
static_assert(sizeof(BvhNode) == 32);

/// Build parameters. Surface building uses the defaults.
struct BvhBuildOptions {
  /// Leaf size: a range of at most this many triangles is always a leaf;
  /// twice it bounds the ranges that may stay leaves when splitting does not
  /// pay, four times it the ranges that stay leaves when no plane exists.
  uint64_t max_leaf_size = 8;
  /// Split every range at the midpoint of its centroids' largest extent
  /// instead of by the surface-area heuristic.
  bool midpoint_only = false;
};

/// Nearest hit of a ray: the hit position and the triangle index.
struct RayHit {
  Vec3 point;
  uint32_t triangle = 0;
};

/// Nearest hit of a ray with its distance (in multiples of the ray's
/// direction) and the barycentric weights of the triangle's corners a, b, c.
struct BarycentricRayHit {
  Vec3 point;
  uint32_t triangle = 0;
  float distance = 0;
  Vec3 weights;
};

template <class T>
using SharedArray = std::shared_ptr<const std::vector<T>>;

struct RayTreeCache;

/// The hierarchy with the mesh it indexes. Immutable once built; copies share
/// the arrays (reference counted, released with the last holder), and any
/// number of threads may query one at the same time. The first ray query
/// makes, once, a copy of the tree laid out for rays (eight boxes or eight
/// triangles tested at once, triangles held in the copy; see ray_tree.hpp);
/// rays answer exactly as a walk of the stored tree does.
class Bvh {
 public:
  /// An empty hierarchy over no triangles; every query finds nothing.
  Bvh();

  /// Builds the hierarchy over the triangles of `indices` (three corner
  /// indices per triangle; a trailing incomplete triangle is ignored) and
  /// keeps both mesh arrays for the queries. Runs on the caller's thread and
  /// uses the oneTBB pool for its parallel passes; the tree is the same
  /// whatever the number of worker threads. Null arrays count as empty.
  /// Every corner index must be below the vertex count and the index list
  /// must hold fewer than 2^32 entries: mesh preparation guarantees both,
  /// and a violation ends the program with a message (broken invariant).
  static Bvh build(SharedArray<Vec3> positions, SharedArray<uint32_t> indices,
                   BvhBuildOptions options = {});

  /// Every triangle that comes within `radius` of `center` (distance <=
  /// |radius|), as triangle indices in traversal order, each at most once.
  /// Any thread.
  std::vector<uint32_t> query(Vec3 center, float radius) const;

  /// The nearest triangle hit by the ray at a distance t > 0 (watertight
  /// test). `direction` need not be of unit length. Of hits at equal
  /// distance the one met first in traversal order is kept. Any thread.
  std::optional<RayHit> raycast(Vec3 origin, Vec3 direction) const;

  /// `raycast` with the hit's distance and barycentric weights. Any thread.
  std::optional<BarycentricRayHit> raycast_barycentric(Vec3 origin, Vec3 direction) const;

  /// The node array; node 0 is the root. Empty for a mesh without triangles.
  std::span<const BvhNode> nodes() const { return *nodes_; }
  /// The reference array: triangle index x 3 per entry, each leaf owning one
  /// contiguous run.
  std::span<const uint32_t> references() const { return *references_; }
  std::span<const Vec3> positions() const { return *positions_; }
  std::span<const uint32_t> indices() const { return *indices_; }

  const SharedArray<BvhNode>& shared_nodes() const { return nodes_; }
  const SharedArray<uint32_t>& shared_references() const { return references_; }
  const SharedArray<Vec3>& shared_positions() const { return positions_; }
  const SharedArray<uint32_t>& shared_indices() const { return indices_; }

 private:
  Bvh(SharedArray<Vec3> positions, SharedArray<uint32_t> indices, SharedArray<BvhNode> nodes,
      SharedArray<uint32_t> references);

  template <class Hit>
  std::optional<Hit> raycast_impl(Vec3 origin, Vec3 direction) const;

  SharedArray<Vec3> positions_;
  SharedArray<uint32_t> indices_;
  SharedArray<BvhNode> nodes_;
  SharedArray<uint32_t> references_;
  std::shared_ptr<RayTreeCache> ray_tree_;  // shared by every copy, filled by the first ray
};

}  // namespace mathlib::data::bvh
