#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "mathlib/vec.hpp"

// Which square tiles of a texture a UV triangle may touch: the display tiles
// a paint marks for upload (128 texels) and the undo tiles a stroke saves
// before changing them (256 texels). UVs repeat like a texture, so the
// footprint wraps around the edges. Pure; any thread.
namespace core::model {

/// The distinct values of first..last reduced into [0, count), in the order
/// first meets them: 0, 1, ..., count - 1 when the range holds count or more
/// values. Empty when count < 1 or last < first.
std::vector<std::int32_t> wrapped_tile_range(std::int32_t first, std::int32_t last, std::int32_t count);

/// The tiles of a `width` x `height` texture cut into squares of `tile_size`
/// texels (below 2 counts as 1; max(ceil(side / tile_size), 1) tiles per
/// side, tile (tx, ty) numbered ty x tiles_x + tx) that hold a texel of the
/// texel bounding box of the UV triangle `uv` once that texel is wrapped
/// into the texture as painting wraps it (column mod width, row mod height):
/// corners at floor(u x width), floor(v x height) (saturating to i32, NaN as
/// 0). Columns of tiles in the order the box's columns meet them from its
/// first, then rows likewise, listed row by row; every tile of a side once
/// when the box spans the whole side. Empty for a width or height below 1.
std::vector<std::uint64_t> tiles_covering_uv_triangle(const std::array<mathlib::Vec2, 3>& uv, std::int32_t width,
                                                      std::int32_t height, std::int32_t tile_size);

}  // namespace core::model
