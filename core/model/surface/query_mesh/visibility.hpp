#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/model/mesh_surface.hpp"
#include "core/model/surface/runtime.hpp"
#include "ruzazi-accel/tesselator.hpp"

namespace core::model::surface {

/// The mesh the query stage starts from: the source mesh grown by its
/// padding skirt, or the source mesh itself.
struct PaddedMesh {
  std::span<const Vec3> positions;
  /// Three per triangle.
  std::span<const std::uint32_t> indices;
  /// Per corner.
  std::span<const Vec2> uvs;
  /// Per triangle: the source triangle it stands for.
  std::span<const std::uint32_t> triangle_map;
  std::vector<Vec2> padding_outline;
  /// Triangles from here on belong to the padding skirt (the surface's own
  /// come first); the triangle count or more when there is no skirt.
  std::size_t skirt_start = SIZE_MAX;
};

/// The pieces whose source triangle is visible (its state's second byte is
/// not zero), in order: their positions, 0, 1, 2, ... as indices, their UVs
/// and source triangles, and their entries of `skirt` (one per piece, 1 for
/// a piece of the padding skirt; empty when there is none). Pieces whose
/// source has no state are left out.
struct VisibleQueryTriangles {
  std::vector<Vec3> positions;
  std::vector<std::uint32_t> indices;
  std::vector<Vec2> uvs;
  std::vector<std::uint32_t> source_triangles;
  std::vector<std::uint8_t> skirt;
};
VisibleQueryTriangles build_visibility_query(std::span<const ruzazi_accel::tesselator::TesselTriangle> pieces,
                                             std::span<const TriangleState> states,
                                             std::span<const std::uint8_t> skirt = {});

/// The visibility query mesh of `padded` for a surface with `source_mesh`
/// and `states`: the padded mesh cut into small UV triangles
/// (`tesselate_query_triangles`), its visible pieces, a hierarchy over them
/// (leaves of 8, surface-area splits) and every query corner's barycentric
/// weights on its source triangle. `source_mesh` must pass
/// `check_source_mesh`. Runs on oneTBB's pool; the result does not depend on
/// the number of threads.
VisibilityQueryMesh build_visibility_query_mesh(PaddedMesh padded, const TriangleMesh& source_mesh,
                                                std::span<const TriangleState> states);

}  // namespace core::model::surface
