#include "core/model/tile_coverage.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "support/saturating.hpp"

namespace core::model {
namespace {

// Tiles of `tile` texels along a side of `side` texels, at least 1.
std::int32_t tiles_along(std::int32_t side, std::int32_t tile) {
  return std::max<std::int32_t>(static_cast<std::int32_t>((std::int64_t{side} + tile - 1) / tile), 1);
}

// The tiles along a side of `side` texels (`count` of them, `tile` texels
// each) holding texels first..last once each is reduced into [0, side), as
// painting reduces them. The texels are reduced before their tiles are
// taken: on a side that is not a whole number of tiles, texel side + k is
// texel k, which the tile of side + k (counted past the end) does not hold.
std::vector<std::int32_t> wrapped_texel_tiles(std::int32_t first, std::int32_t last, std::int32_t side,
                                              std::int32_t tile, std::int32_t count) {
  if (std::int64_t{last} - first + 1 >= side) return wrapped_tile_range(0, count - 1, count);
  const std::int64_t start = ((std::int64_t{first} % side) + side) % side;
  const std::int64_t end = start + (std::int64_t{last} - first);
  // Tile count + k stands for tile k reached again after the end of the side.
  const auto last_tile =
      static_cast<std::int32_t>(end < side ? end / tile : count + (end - side) / tile);
  return wrapped_tile_range(static_cast<std::int32_t>(start / tile), last_tile, count);
}

}  // namespace

std::vector<std::int32_t> wrapped_tile_range(std::int32_t first, std::int32_t last, std::int32_t count) {
  std::vector<std::int32_t> out;
  if (count < 1 || last < first) return out;
  if (std::int64_t{last} - first + 1 >= count) {
    out.resize(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) out[static_cast<std::size_t>(i)] = i;
    return out;
  }
  // Fewer than count values: each one is reduced and kept once.
  for (std::int64_t i = first; i <= last; ++i) {
    auto r = static_cast<std::int32_t>(((i % count) + count) % count);
    if (std::find(out.begin(), out.end(), r) == out.end()) out.push_back(r);
  }
  return out;
}

std::vector<std::uint64_t> tiles_covering_uv_triangle(const std::array<mathlib::Vec2, 3>& uv, std::int32_t width,
                                                      std::int32_t height, std::int32_t tile_size) {
  if (width < 1 || height < 1) return {};
  const std::int32_t tile = tile_size < 2 ? 1 : tile_size;
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);
  std::int32_t min_x = std::numeric_limits<std::int32_t>::max(), max_x = std::numeric_limits<std::int32_t>::min();
  std::int32_t min_y = min_x, max_y = max_x;
  for (const mathlib::Vec2& c : uv) {
    std::int32_t x = support::floor_to_i32(c.x * w);
    std::int32_t y = support::floor_to_i32(c.y * h);
    min_x = std::min(min_x, x);
    max_x = std::max(max_x, x);
    min_y = std::min(min_y, y);
    max_y = std::max(max_y, y);
  }
  const std::int32_t tiles_x = tiles_along(width, tile);
  const std::int32_t tiles_y = tiles_along(height, tile);
  const std::vector<std::int32_t> columns = wrapped_texel_tiles(min_x, max_x, width, tile, tiles_x);
  const std::vector<std::int32_t> rows = wrapped_texel_tiles(min_y, max_y, height, tile, tiles_y);
  std::vector<std::uint64_t> out;
  out.reserve(columns.size() * rows.size());
  for (std::int32_t row : rows)
    for (std::int32_t column : columns)
      out.push_back(static_cast<std::uint64_t>(row) * static_cast<std::uint64_t>(tiles_x) +
                    static_cast<std::uint64_t>(column));
  return out;
}

}  // namespace core::model
