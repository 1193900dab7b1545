/*
 * Turns a texel position into a point on the mesh surface, and from such points decides whether a
 * texel is close to a symmetry plane. Both public functions go through lookup, which checks the
 * grid, cell, triangle and vertex indices before it reads through them. The plane test looks up
 * the texel and two neighbours, so that distance can be measured in texel steps instead of model
 * units.
 */
#include "core/model/texel_lookup.hpp"

#include <cmath>
#include <limits>

#include "support/saturating.hpp"

namespace core::model {

namespace {

std::optional<mathlib::Vec3> lookup(const TexelLookupGrid* grid, const TriangleMesh& mesh, float px, float py) {
  if (!grid) return std::nullopt;
  // Unsigned operands keep the index arithmetic below free of signed overflow, which would be
  // undefined.
  std::uint32_t ix = static_cast<std::uint32_t>(support::floor_to_i32(px));
  std::uint32_t iy = static_cast<std::uint32_t>(support::floor_to_i32(py));
  // ix + iy * width wraps in 32 bits; sign-extended, a negative index
  // compares as a huge unsigned one and falls outside the grid.
  auto index = static_cast<std::int32_t>(ix + iy * static_cast<std::uint32_t>(grid->width));
  auto wide = static_cast<std::uint64_t>(static_cast<std::int64_t>(index));
  // Only the flat index is tested, not the column: with width 4, texel (-1, 1) gives index 3, the
  // last cell of row 0.
  if (wide >= grid->cells.size()) return std::nullopt;
  const TexelCell& cell = grid->cells[wide];
  if (cell.triangle == TexelCell::kNoTriangle) return std::nullopt;
  // Widened before multiplying, since a large triangle number times 3 would wrap in 32 bits and
  // could pass the size test.
  std::uint64_t first = std::uint64_t{cell.triangle} * 3;
  if (first + 2 >= mesh.indices.size()) return std::nullopt;
  std::uint32_t corner[3] = {mesh.indices[first], mesh.indices[first + 1], mesh.indices[first + 2]};
  for (std::uint32_t c : corner)
    if (c >= mesh.positions.size()) return std::nullopt;
  return mesh.positions[corner[0]] * cell.u + mesh.positions[corner[1]] * cell.v +
         mesh.positions[corner[2]] * (1.0f - cell.u - cell.v);
}

}  // namespace

std::optional<mathlib::Vec3> texel_surface_position(const TexelLookupGrid* grid, const TriangleMesh& mesh,
                                                    float x, float y) {
  return lookup(grid, mesh, x, y);
}

std::optional<std::uint8_t> texel_near_mirror_plane(const TexelLookupGrid* grid, const TriangleMesh& mesh,
                                                    const SymmetryConfig& symmetry, float x, float y) {
  auto here = lookup(grid, mesh, x, y);
  auto right = lookup(grid, mesh, x + 1.0f, y);
  auto below = lookup(grid, mesh, x, y + 1.0f);
  // Without both neighbours there is no step to measure, so a covered texel in the last row gives
  // none.
  if (!here || !right || !below) return std::nullopt;
  mathlib::Mat4 to_symmetry = mathlib::inverse(symmetry.local_space);
  mathlib::Vec3 s = mathlib::transform_point(to_symmetry, *here);
  mathlib::Vec3 r = mathlib::transform_point(to_symmetry, *right);
  mathlib::Vec3 d = mathlib::transform_point(to_symmetry, *below);
  for (int axis = 0; axis < 3; ++axis) {
    if (!symmetry.axis[static_cast<std::size_t>(axis)]) continue;
    // fmax ignores a NaN operand.
    float step = std::fmax(std::fabs(r[axis] - s[axis]), std::fabs(d[axis] - s[axis]));
    // The minimum step comes first and keeps a flat axis from dividing by zero. With coordinate
    // -0.95 and step 0.1 the quotient is 9.5, so the axis answers; at -1.05 it is 10.5 and the
    // next axis is tried.
    if (step >= 0x1p-23f && std::fabs(s[axis]) / step < 10.0f) return static_cast<std::uint8_t>(axis);
  }
  return std::nullopt;
}

}  // namespace core::model
