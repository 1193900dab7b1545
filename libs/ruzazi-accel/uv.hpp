#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "emesh/mesh/data.hpp"
#include "mathlib/vec.hpp"

// The UV padding skirt: a strip of triangles around every UV island border,
// reaching one padding width outwards in UV space, so that painting that
// reaches an island's edge also fills the texels just outside it.
namespace ruzazi_accel::uv {

/// A mesh grown by its padding skirt.
struct ExpandedGeometry {
  std::vector<mathlib::Vec3> positions;
  /// Three per triangle.
  std::vector<std::uint32_t> indices;
  /// Per corner.
  std::vector<mathlib::Vec2> uvs;
  /// Per triangle: the source triangle it stands for (a skirt triangle: the
  /// one it extends).
  std::vector<std::uint32_t> triangle_map;
  /// The mesh's own triangles come first; the skirt's follow from here on.
  std::size_t skirt_start = 0;
  /// UV points, two per segment of the skirt's outer edge.
  std::vector<mathlib::Vec2> padding_outline;
};

/// How the skirt turns at a border corner between segments whose outward
/// unit normals are `a` and `b`: a convex turn sharper than 60 degrees is
/// round (an arc from a to b, `offset` the unit bisector); any other corner
/// is mitred, its outer vertex at `offset` = the bisector scaled by
/// 1 / cos(half the turn), at most 2; opposite normals give `offset` = a.
struct SkirtJoin {
  bool round = false;
  mathlib::Vec2 a;
  mathlib::Vec2 b;
  mathlib::Vec2 offset;
};
SkirtJoin skirt_join(mathlib::Vec2 a, mathlib::Vec2 b);

/// Grows `topology` (its seam flags set) by a padding skirt of `width` UV
/// units around every border loop of its UV mesh: per loop corner an inner
/// vertex on the border and one outer vertex (a mitred corner) or an arc of
/// them (a convex turn sharper than 60 degrees), lifted 0.01 off the surface
/// along the adjacent face's normal ((0, 0, 0.01) when that has no length),
/// joined by fan and quad triangles that map to the source triangle of the
/// face beside the border. `face_source_triangle` gives each topology face's
/// source triangle.
///
/// None when the skirt cannot be made consistently (a face without a source
/// triangle, a border beside no face, an index out of range, a face number
/// out of step with the triangle map); the caller then uses the mesh without
/// padding. A skirt triangle the mesh refuses is left out with a line on
/// standard error. Consumes `topology`. Calling thread only.
std::optional<ExpandedGeometry> compute_expand_geometry(emesh::mesh::TopologyMeshData topology,
                                                        std::span<const std::uint32_t> face_source_triangle,
                                                        float width);

}  // namespace ruzazi_accel::uv
