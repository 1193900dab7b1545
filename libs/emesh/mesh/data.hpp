#pragma once

#include <cstdint>
#include <expected>
#include <vector>

#include "emesh/mesh/error.hpp"
#include "emesh/mesh/topology.hpp"
#include "mathlib/vec.hpp"

// A half-edge mesh with the attributes surface building works on: vertex
// positions, a seam flag per edge and the attributes of each face corner,
// stored on the half-edge that ends at the corner. Plain data owned by the
// thread that builds one surface.
namespace emesh::mesh {

/// Attributes a new half-edge starts with, until a face corner fills them.
inline constexpr mathlib::Vec2 kDefaultUv{0, 0};
inline constexpr mathlib::Vec3 kDefaultNormal{0, 0, 0};
inline constexpr mathlib::Vec4 kDefaultTangent{1, 0, 0, 1};

/// Keeps `positions` one per vertex, `seam_flags` one per edge and `uvs`,
/// `normals`, `tangents` one per half-edge; only its own operations grow
/// them. Per-face data holds nothing beyond the face list.
struct TopologyMeshData {
  HalfEdgeTopology topology;
  std::vector<mathlib::Vec3> positions;
  /// 1 when the edge is a UV seam.
  std::vector<std::uint8_t> seam_flags;
  /// Per half-edge: the attributes of the face corner at its target vertex,
  /// in its face (defaults on border half-edges).
  std::vector<mathlib::Vec2> uvs;
  std::vector<mathlib::Vec3> normals;
  std::vector<mathlib::Vec4> tangents;

  std::uint64_t face_count() const { return topology.faces.size(); }

  /// Appends an isolated vertex at `position`; returns its id.
  std::uint32_t add_vertex(mathlib::Vec3 position);

  /// Adds the triangle a -> b -> c (`add_face`) and gives every edge it
  /// creates a clear seam flag and its half-edges the default attributes.
  /// Errors: those of `add_face`; nothing changes then.
  std::expected<std::uint32_t, MeshTopologyError> add_triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c);

  /// Grows the per-edge and per-half-edge arrays with their defaults up to
  /// the current edge and half-edge counts.
  void resize_halfedge_attributes();
};

/// The half-edges of the loop that starts at `start`, following `next` until
/// the loop returns to `start` (which is listed first). A walk that leaves
/// the half-edge list or runs longer than the list ends early. Empty for a
/// `start` out of range.
std::vector<std::uint32_t> face_loop(const HalfEdgeTopology& topology, std::uint32_t start);

/// A triangle list with per-corner attributes: triangle t uses indices 3t,
/// 3t + 1, 3t + 2 and corners 3t .. 3t + 2 of the per-corner arrays.
struct TriangleArrays {
  std::vector<mathlib::Vec3> positions;
  std::vector<std::uint32_t> indices;
  std::vector<mathlib::Vec2> uvs;
  std::vector<mathlib::Vec3> normals;
  std::vector<mathlib::Vec4> tangents;
};

/// The faces of `data` as triangles, in face order: every vertex position is
/// kept; a face whose loop is not three half-edges long is left out. Each
/// corner takes the target vertex, uv, normal and tangent of its half-edge;
/// a normal of squared length 1.1920929e-7 or less is replaced by the face's
/// unit normal (zero for a degenerate face), a missing tangent by
/// (1, 0, 0, 1). Consumes `data`. Runs on oneTBB's pool; the result does
/// not depend on the number of threads.
TriangleArrays to_triangle_arrays(TopologyMeshData&& data);

}  // namespace emesh::mesh
