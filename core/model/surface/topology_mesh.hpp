#pragma once

#include <cstdint>
#include <expected>
#include <vector>

#include "core/model/mesh_surface.hpp"
#include "core/model/surface/mesh_check.hpp"
#include "emesh/mesh/data.hpp"

namespace core::model::surface {

/// The half-edge form of a surface's source mesh, with its UV seams. Made
/// for one surface build and dropped after it; owned by the building thread.
struct TopologyMesh {
  emesh::mesh::TopologyMeshData data;
  /// Per face: the source triangle it was made from (`UINT32_MAX`: none).
  std::vector<std::uint32_t> face_source_triangle;

  /// Builds the half-edge mesh of `mesh`: corners are grouped into fans
  /// (`split_nonmanifold_corners`; vertices are split where the source is
  /// not a manifold, the copies after the source vertices), every triangle
  /// becomes a face in source order with its corners' UVs, normals and
  /// tangents, and the seam flags are set (`mark_uv_seams`). A triangle the
  /// half-edge mesh refuses (a repeated vertex, say) gets no face and a line
  /// "[TopologyMesh] skipped source triangle <t> while building topology
  /// mesh: <error>" on standard error.
  ///
  /// Errors: those of `check_source_mesh`; nothing is built then. Calling
  /// thread, with the seam passes on oneTBB's pool.
  static std::expected<TopologyMesh, SurfaceMeshError> build(const TriangleMesh& mesh);

  /// The faces back as a triangle mesh, in face order, with the vertices
  /// split where the build split them (`to_triangle_arrays`). Consumes the
  /// topology.
  TriangleMesh to_triangle_mesh() &&;
};

}  // namespace core::model::surface
