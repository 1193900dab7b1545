#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>

#include "emesh/mesh/error.hpp"
#include "emesh/mesh/topology.hpp"

// Adding faces to a half-edge topology. A face may join the mesh anywhere its
// edges are free: new edges are created, existing border edges are taken
// over, and the border loops around each corner are re-linked so that every
// vertex keeps one edge-connected fan. Called on the thread that owns the
// topology.
namespace emesh::mesh {

/// The most corners `add_face` accepts.
inline constexpr std::size_t kMaxFaceCorners = 16;

/// Appends an empty face slot (its half-edge 0 until the caller sets it) and
/// returns its id.
std::uint32_t new_face(HalfEdgeTopology& topology);

/// Adds the face whose loop runs through `loop` in order (half-edge i from
/// loop[i] to loop[i + 1], the last back to loop[0]) and returns its id. The
/// face's stored half-edge is the one that ends at loop[0]; new edges are
/// appended as twin pairs whose first half-edge runs the face's way.
///
/// Errors, all found before anything changes: `InvalidArguments` (fewer than
/// 3 or more than `kMaxFaceCorners` corners, or no face id left),
/// `TopologyFaceNonUniqueVertices` (a vertex named twice), `InvalidHandle`
/// (a vertex out of range), `TopologyComplexVertex` (a corner already
/// surrounded by faces), `TopologyComplexEdge` (an edge already has a face on
/// this side), `TopologyFaceInvalidLinking` (no free gap to re-link a corner
/// into), `TopologyCorruption` (a walk that leaves the half-edge list or does
/// not close).
std::expected<std::uint32_t, MeshTopologyError> add_face(HalfEdgeTopology& topology,
                                                         std::span<const std::uint32_t> loop);

}  // namespace emesh::mesh
