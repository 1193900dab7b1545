#include "toolkit/draw/renderer/clip_stack.hpp"

#include <algorithm>
#include <cstdint>

namespace toolkit::draw {

LogicalRect intersect(const LogicalRect& a, const LogicalRect& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
          std::min(a.bottom, b.bottom)};
}

std::int32_t saturate_i32(std::int64_t v) {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

LogicalRect culling_rect(const NodeBox& box, std::int32_t margin_x, std::int32_t margin_y) {
  // Sums of positions, sizes and margins are taken in 64 bits and saturated: a huge
  // node must still cull correctly instead of wrapping around.
  const std::int64_t mx = std::max(0, margin_x);
  const std::int64_t my = std::max(0, margin_y);
  return {saturate_i32(std::int64_t{box.x} - mx), saturate_i32(std::int64_t{box.y} - my),
          saturate_i32(std::int64_t{box.x} + box.width + mx),
          saturate_i32(std::int64_t{box.y} + box.height + my)};
}

}  // namespace toolkit::draw
