#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "mathlib/vec.hpp"

// Cutting a mesh into small triangles in UV space, so that each piece covers
// only a few texels of any texture laid over the UVs.
namespace ruzazi_accel::tesselator {

/// One piece: its corners' UVs and positions and the source triangle it
/// stands for.
struct TesselTriangle {
  std::array<mathlib::Vec2, 3> uvs;
  std::array<mathlib::Vec3, 3> positions;
  std::uint32_t source = 0;
};

/// The largest area of a piece, in UV units normalised so that the mesh's UV
/// bounds have extent 1 (2^-15).
inline constexpr float kMaxNormalizedArea = 3.0517578e-05f;

/// The most pieces a mesh of `triangle_count` triangles is cut into by
/// default (0 as `budget` below): UV layouts that stack many large triangles
/// would otherwise need billions.
std::uint64_t piece_budget(std::uint64_t triangle_count);

/// Cuts every triangle t of the mesh (corners 3t .. 3t + 2 of `indices`
/// into `positions`, per-corner `uvs`, source triangle `triangle_map[t]`)
/// by halving its longest UV edge until its normalised UV area is at most
/// `kMaxNormalizedArea` (or, when that would give more than `budget` pieces,
/// the least doubled limit that does not).
/// Pieces come out triangle by triangle from the last triangle to the first,
/// each triangle's pieces depth first with the second half of every cut
/// first, with the winding and source of their triangle. Their UVs are in
/// the mesh's own units: a triangle's corners exactly as given and each cut
/// at the average of its edge's two UVs, so that pieces meet an uncut
/// triangle along its very edge. Areas alone are measured in normalised
/// units. When the UV bounds have no extent along an axis nothing is cut and
/// UVs pass unchanged.
/// Triangles whose indices leave `positions`, or beyond `uvs` or
/// `triangle_map`, are left out. Runs on oneTBB's pool; the pieces do not
/// depend on the number of threads.
std::vector<TesselTriangle> tesselate_query_triangles(std::span<const mathlib::Vec3> positions,
                                                      std::span<const std::uint32_t> indices,
                                                      std::span<const mathlib::Vec2> uvs,
                                                      std::span<const std::uint32_t> triangle_map,
                                                      std::uint64_t budget = 0);

}  // namespace ruzazi_accel::tesselator
