#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace toolkit::core::resources {

struct GlyphOutline;

/// The exponent that maps accumulated coverage to atlas texels: the text atlas
/// stores coverage^0.6993007 × 255, which brightens thin strokes the way the shape
/// shader expects.
inline constexpr float kCoverageExponent = 0.6993007f;

/// A signed-area accumulation rasteriser: line segments (curves flattened into lines)
/// add their signed area contributions to a width × height grid (y down); a running
/// sum over the grid in row-major order then gives each pixel's coverage. A plain
/// value; any thread.
class CoverageAccumulator {
 public:
  /// An empty grid; width and height may be 0 (then nothing is drawn).
  CoverageAccumulator(std::uint32_t width, std::uint32_t height);

  void move_to(float x, float y);
  void line_to(float x, float y);
  void quad_to(float cx, float cy, float x, float y);
  void cubic_to(float c1x, float c1y, float c2x, float c2y, float x, float y);
  /// Closes the open contour with a line back to its start.
  void close();

  /// Draws `outline` (font units, y up) scaled by `scale`, flipped vertically and
  /// translated by (dx, dy): pixel = (x × scale + dx, -y × scale + dy).
  void draw_outline(const GlyphOutline& outline, float scale, float dx, float dy);

  /// Writes the coverage texels row by row into `dst` (row `stride` bytes apart):
  /// truncate(clamp(min(|sum|, 1)^0.6993007 × 255, 0, 255)) where the running sum is
  /// non-zero; texels with a zero sum are left as they are. `dst` must hold
  /// (height - 1) × stride + width bytes.
  void write_texels(std::span<std::uint8_t> dst, std::size_t stride) const;

  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }

 private:
  void line(float x0, float y0, float x1, float y1);
  void add(std::int64_t index, float v);

  std::uint32_t width_;
  std::uint32_t height_;
  std::vector<float> acc_;
  float start_x_ = 0, start_y_ = 0, pen_x_ = 0, pen_y_ = 0;
  bool open_ = false;
};

}  // namespace toolkit::core::resources
