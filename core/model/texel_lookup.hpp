#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "core/model/mesh_surface.hpp"
#include "mathlib/vec.hpp"

// Texel lookups of the UV view: which point of a surface a texel shows, and
// whether it lies on a mirror plane of the surface's symmetry, through a
// lookup grid that the caller builds over the texture space.
namespace core::model {

/// One texel of a lookup grid: the triangle that covers it and the
/// barycentric weights of its first two corners there.
struct TexelCell {
  float u = 0;
  float v = 0;
  /// `kNoTriangle` when no triangle covers the texel.
  std::uint32_t triangle = kNoTriangle;

  static constexpr std::uint32_t kNoTriangle = 0xFFFFFFFFu;
};

/// A grid of texel cells, row-major, `width` cells per row. Borrows the cells.
struct TexelLookupGrid {
  std::int32_t width = 0;
  std::span<const TexelCell> cells;
};

/// The surface point the texel (x, y) shows: the cell at floor(x), floor(y)
/// (saturating to i32; the index x + y * width in wrapping i32 arithmetic
/// must lie in the grid), P = u V0 + v V1 + (1 - u - v) V2 of its triangle.
/// None without a grid, outside it, where no triangle covers the texel, and
/// where the cell names a triangle or vertex the mesh does not have. Pure;
/// any thread.
std::optional<mathlib::Vec3> texel_surface_position(const TexelLookupGrid* grid, const TriangleMesh& mesh,
                                                    float x, float y);

/// The mirror axis (0 X, 1 Y, 2 Z) whose plane lies within ten texel steps
/// of the texel (x, y): its point and those of its right and lower
/// neighbours are taken into symmetry space (the inverse of
/// `symmetry.local_space`); for each enabled axis in order X, Y, Z the step
/// is the larger move along it to a neighbour, and the axis answers when the
/// step is at least 2^-23 and |coordinate| / step < 10. None when any of the
/// three lookups gives none or no axis answers. Pure; any thread.
std::optional<std::uint8_t> texel_near_mirror_plane(const TexelLookupGrid* grid, const TriangleMesh& mesh,
                                                    const SymmetryConfig& symmetry, float x, float y);

}  // namespace core::model
