#pragma once

#include <cstdint>
#include <vector>

// Half-edge connectivity. Half-edges are created in twin pairs, so the twin of
// half-edge h is h ^ 1 and the edge of h is h / 2. Plain data: the thread that
// builds a surface owns its topology exclusively.
namespace emesh::mesh {

/// "None" for vertex, half-edge and face slots (all 32 bits set).
inline constexpr std::uint32_t INVALID_INDEX = 0xFFFFFFFFu;

/// `HalfEdge::face` of a boundary half-edge (no face to its left). Its bit
/// pattern equals `INVALID_INDEX`.
inline constexpr std::int32_t NO_FACE = -1;

struct HalfEdge {
  /// The face to the half-edge's left, or `NO_FACE` on a boundary.
  std::int32_t face = NO_FACE;
  /// The vertex the half-edge points to (its source is its twin's target).
  std::uint32_t vertex = INVALID_INDEX;
  /// The previous and next half-edge of the same loop.
  std::uint32_t prev = INVALID_INDEX;
  std::uint32_t next = INVALID_INDEX;

  friend constexpr bool operator==(HalfEdge, HalfEdge) = default;
};

/// The connectivity of a half-edge mesh. Invariants the walks rely on:
/// - for a half-edge h leaving vertex v, `next` of twin(h) is the next
///   half-edge leaving v, and repeating that step returns to h;
/// - a vertex on the border stores a boundary half-edge in `vertices`.
struct HalfEdgeTopology {
  /// Per vertex: one half-edge leaving it, or `INVALID_INDEX` when it has none.
  std::vector<std::uint32_t> vertices;
  /// Per face: one half-edge of its loop.
  std::vector<std::uint32_t> faces;
  /// All half-edges, in twin pairs (2k, 2k + 1).
  std::vector<HalfEdge> halfedges;
};

/// The opposite half-edge of `h` in its pair.
constexpr std::uint32_t twin(std::uint32_t h) { return h ^ 1u; }

/// Whether half-edge `h` (in range) has no face.
inline bool halfedge_is_boundary(const HalfEdgeTopology& topology, std::uint32_t h) {
  return topology.halfedges[h].face == NO_FACE;
}

/// Appends a twin pair of boundary half-edges, the first from `from` to `to`
/// and the second back; both start with `prev` and `next` pointing at
/// themselves, for the face-adding code to link. Returns the first index.
/// Does not touch the vertices' outgoing half-edges.
std::uint32_t add_edge_pair(HalfEdgeTopology& topology, std::uint32_t from, std::uint32_t to);

}  // namespace emesh::mesh
