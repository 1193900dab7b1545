#pragma once

// What the interface's shape shader draws, computed on the CPU from the same shape
// records, clip pages and atlas images: the reference picture window tests compare
// the GPU's presented frame with (the same tree's shapes, never a stored picture).

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "toolkit/draw/renderer/shape.hpp"
#include "toolkit/draw/renderer/shape_buffer.hpp"

namespace toolkit::testing {

/// One 8-bit RGBA pixel.
using Texel = std::array<std::uint8_t, 4>;

/// The coverage (0..255) of texel (x, y) of atlas `atlas` (0 the text atlas, 1 to 3
/// the icon atlases); outside the image: 0.
using AtlasTexel = std::function<std::uint8_t(std::uint8_t atlas, int x, int y)>;

/// A picture of `width` × `height` pixels, rows top to bottom.
struct CpuFrame {
  int width = 0;
  int height = 0;
  std::vector<Texel> pixels;
  Texel at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

/// Draws `shapes` in order over a frame cleared to `clear` (RGBA8, red lowest)
/// exactly as the shape pipeline does: per-pixel coverage at pixel centres of
/// rounded rectangles (border, drop shadow), lines, circles and atlas glyphs,
/// opacity, the clip rectangles of each shape's page in `pages`, premultiplied
/// blending into an 8-bit target after every shape. Colour-chart shapes (type 4)
/// draw nothing here. Pure.
CpuFrame raster_shapes(int width, int height, std::uint32_t clear, std::span<const draw::Shape> shapes,
                       std::span<const draw::ClipPage> pages, const AtlasTexel& atlas);

}  // namespace toolkit::testing
