#pragma once

#include <cstdint>
#include <optional>

namespace toolkit::draw {

/// An absolute logical rectangle (left, top, right, bottom) in layer coordinates.
struct LogicalRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;

  /// True when the rectangle has zero or negative width or height.
  bool is_empty() const { return left >= right || top >= bottom; }
  friend bool operator==(const LogicalRect&, const LogicalRect&) = default;
};

/// The overlap of two rectangles (larger left and top, smaller right and bottom);
/// may be empty.
LogicalRect intersect(const LogicalRect& a, const LogicalRect& b);

/// A node's box: absolute position in the layer and size, logical units.
struct NodeBox {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;

  friend bool operator==(const NodeBox&, const NodeBox&) = default;
};

/// Saturates a 64-bit value to the signed 32-bit range.
std::int32_t saturate_i32(std::int64_t v);

/// The culling rectangle of a node: its box grown on each side by max(0, margin).
LogicalRect culling_rect(const NodeBox& box, std::int32_t margin_x, std::int32_t margin_y);

}  // namespace toolkit::draw
