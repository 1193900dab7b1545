#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "mathlib/vec.hpp"

// Barycentric coordinates of points on the triangles they were cut from.
namespace ruzazi_accel::barycentric {

/// Per query corner (three per entry of `source_triangles`, positions in
/// `query_positions`), the weights (u, v) of the first and second corner of
/// its source triangle s (corners 3s .. 3s + 2 of `source_indices` into
/// `source_positions`); the third weight is 1 - u - v. Points off the source
/// triangle get the weights of their projection onto its plane. (0, 0) when
/// s has no complete triangle, an index leaves `source_positions`, or the
/// triangle is degenerate (Gram determinant below single-precision epsilon).
/// Runs on oneTBB's pool; the result does not depend on the threads.
std::vector<mathlib::Vec2> source_barycentrics(std::span<const mathlib::Vec3> query_positions,
                                               std::span<const std::uint32_t> source_triangles,
                                               std::span<const mathlib::Vec3> source_positions,
                                               std::span<const std::uint32_t> source_indices);

}  // namespace ruzazi_accel::barycentric
