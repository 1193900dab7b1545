#pragma once

#include <cstdint>

#include "core/model/mesh_surface.hpp"
#include "core/model/texture_set.hpp"

namespace core::model::surface {

/// A flat grid of `nx` x `ny` vertices, 1 unit wide and `height` tall,
/// centred on the origin in the z = 0 plane and facing +z, in the per-corner
/// layout of imported meshes: vertex i * nx + k at (k / (nx - 1) - 0.5,
/// i / (ny - 1) * height - height / 2, 0); per cell two counter-clockwise
/// triangles (b, b + 1, b + nx + 1) and (b, b + nx + 1, b + nx); UVs from
/// (0, 0) at the lower left to (1, 1), normals (0, 0, 1), tangents
/// (1, 0, 0, 1). Counts below 2 count as 2 and a height of 0 or less (or not
/// a number) as 1. Pure; any thread.
TriangleMesh build_plane_mesh(std::uint32_t nx, std::uint32_t ny, float height);

/// The grid of the plane that shows a texture set's active layer: one column
/// (row) per 512 pixels of its width (height), at least 2, and the set's UV
/// aspect ratio as height (1 for `Square`, else reference height / width).
struct PlaneGrid {
  std::uint32_t nx = 2;
  std::uint32_t ny = 2;
  float height = 1.0f;
};
PlaneGrid plane_grid_for(mathlib::IVec2 layer_resolution, const TextureSet& set);

}  // namespace core::model::surface
