#pragma once

#include "mathlib/vec.hpp"

#include <cstdint>

// Viewport size and pixel addressing shared by the 3D and 2D cameras.
// Plain values; any thread.
namespace mathlib::camera {

/// A viewport of `width` x `height` pixels; pixel (0, 0) is the top-left one.
struct Viewport {
  std::int32_t width = 0;
  std::int32_t height = 0;

  /// width / height, or 1 when the height is 0.
  float aspect() const;
  /// No pixels: width or height 0 or below.
  bool is_empty() const { return width <= 0 || height <= 0; }
};

/// A rectangle of whole pixels inside a viewport.
struct PixelRect {
  std::int32_t x = 0, y = 0, width = 0, height = 0;
  friend constexpr bool operator==(PixelRect, PixelRect) = default;
};

/// Normalised device coordinates of `pixel`: pixel (0, 0) maps to (-1, 1)
/// and pixel (w - 1, h - 1) to (1, -1). Coordinates outside the viewport are
/// clamped to its border first; an axis of fewer than 2 pixels maps to 0, and
/// an empty viewport (w <= 0 or h <= 0) maps everything to (0, 0).
Vec2 pixel_to_ndc(Vec2 pixel, Viewport viewport);

}  // namespace mathlib::camera
