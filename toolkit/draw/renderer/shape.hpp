#pragma once

#include <array>
#include <cstdint>

#include "toolkit/core/style.hpp"

namespace toolkit::draw {

// The colour packing and box style of the toolkit's looks, used by every
// painting call of this module.
using core::BoxStyle;
using core::rgba;

/// Shape kinds stored in byte 23 of a `Shape`.
enum class ShapeType : std::uint8_t {
  Rect = 0,          ///< rounded rectangle with border and optional drop shadow
  Line = 1,          ///< line segment; geometry holds start and end points
  Circle = 2,        ///< circle with border; geometry is its bounding square
  Glyph = 3,         ///< glyph or tinted mask: colour × atlas texel red channel
  CustomPipeline = 4 ///< colour-chart rectangle drawn by its draw event
};

/// One interface primitive in device pixels, exactly as the shape shader reads it
/// (40 bytes, little-endian, fields in memory order). The painter writes these in
/// their final form so that uploading is a plain copy.
struct Shape {
  std::int16_t x = 0;  ///< left (line: start x)
  std::int16_t y = 0;  ///< top (line: start y)
  std::int16_t w = 0;  ///< width (line: end x)
  std::int16_t h = 0;  ///< height (line: end y)
  std::uint32_t color_primary = 0;    ///< RGBA8 fill, line, glyph or tint colour
  std::uint32_t color_secondary = 0;  ///< RGBA8 border colour, or chart parameters
  /// Radius, border width, shadow size, shadow offset (rect); line width in [0];
  /// border width in [1] (circle); whole device pixels.
  std::array<std::uint8_t, 4> style_geom{};
  std::uint8_t atlas_index = 0;  ///< glyph shapes: 0 text atlas, 1..3 icon atlases
  std::array<std::uint8_t, 2> extra{};  ///< not read by the shaders; always 0
  std::uint8_t type = 0;                ///< a `ShapeType` value
  std::int16_t glyph_u = 0;             ///< atlas texel of the glyph's top-left corner
  std::int16_t glyph_v = 0;
  std::uint32_t clip_bitmask = 0;  ///< bit i: clip rectangle i of page `clip_bank` applies
  std::uint8_t opacity = 255;      ///< multiplied into the final colour
  std::array<std::uint8_t, 3> padding{};
  std::uint32_t clip_bank = 0;  ///< index of the layer's clip page

  friend bool operator==(const Shape&, const Shape&) = default;
};
static_assert(sizeof(Shape) == 40, "Shape is a 40-byte GPU record");

/// A clip rectangle in device pixels with per-edge fade widths (16 bytes, the element
/// of the clip storage buffer). A fade of 0 is a hard edge.
struct ClipRect {
  std::int16_t x = 0;
  std::int16_t y = 0;
  std::uint16_t w = 0;
  std::uint16_t h = 0;
  std::uint16_t fade_pos_x = 0;  ///< right edge
  std::uint16_t fade_neg_x = 0;  ///< left edge
  std::uint16_t fade_pos_y = 0;  ///< bottom edge
  std::uint16_t fade_neg_y = 0;  ///< top edge

  friend bool operator==(const ClipRect&, const ClipRect&) = default;
};
static_assert(sizeof(ClipRect) == 16, "ClipRect is a 16-byte GPU record");

/// Identity of a recorded shape: the sum of the id hashes of its identified
/// ancestors (scope hash) and its running index within that scope. Shapes are
/// matched from frame to frame by it.
struct ShapeIdentity {
  std::uint64_t scope_hash = 0;
  std::uint32_t index = 0;

  friend bool operator==(const ShapeIdentity&, const ShapeIdentity&) = default;
};

/// Converts a logical value (1/256 px) to device pixels: round(v / 256 × scale) in
/// single precision, halves away from zero, clamped to the signed 16-bit range.
/// NaN results give 0. Pure; any thread.
std::int16_t to_device(std::int32_t logical, float display_scale);

}  // namespace toolkit::draw
