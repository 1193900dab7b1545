/*
 * Turns glyph outlines into 8-bit coverage texels. draw_outline maps outline points to grid pixels
 * and feeds them to the pen methods, which flatten curves into straight lines. Each line adds
 * signed differences to one shared buffer, and write_texels integrates that buffer left to right,
 * top to bottom. Contours have to be closed before texels are written, because only a closed
 * contour's differences cancel out.
 */
#include "toolkit/core/resources/glyph_rasterizer.hpp"

#include <algorithm>
#include <cmath>

#include "toolkit/core/resources/font.hpp"

namespace toolkit::core::resources {

CoverageAccumulator::CoverageAccumulator(std::uint32_t width, std::uint32_t height)
    : width_(width), height_(height) {
  // One spare cell: a segment ending on the right edge of the last row writes its
  // remainder just past the grid; the running sum never reaches it.
  acc_.assign(static_cast<std::size_t>(width) * height + 2, 0.0f);
}

void CoverageAccumulator::add(std::int64_t index, float v) {
  // Outline points come from the bounds the grid was sized for; rounding can still
  // put one a hair outside, so indices are kept inside the buffer.
  index = std::clamp<std::int64_t>(index, 0, static_cast<std::int64_t>(acc_.size()) - 1);
  acc_[static_cast<std::size_t>(index)] += v;
}

// Exact area coverage of one line segment, accumulated as differences along each row.
void CoverageAccumulator::line(float x0, float y0, float x1, float y1) {
  if (y0 == y1 || width_ == 0 || height_ == 0) return;
  float dir = 1.0f;
  if (y0 > y1) {
    dir = -1.0f;
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  const float dxdy = (x1 - x0) / (y1 - y0);
  float x = x0;
  // A segment starting above the grid has its x moved to where it crosses y = 0, since the loop
  // starts at row 0.
  if (y0 < 0.0f) x -= y0 * dxdy;
  const auto h = static_cast<float>(height_);
  const int y_start = static_cast<int>(std::max(0.0f, std::floor(y0)));
  const int y_end = static_cast<int>(std::min(h, std::ceil(y1)));
  const float w = static_cast<float>(width_);
  for (int y = y_start; y < y_end; ++y) {
    const std::int64_t row = static_cast<std::int64_t>(y) * width_;
    const float dy = std::min(static_cast<float>(y + 1), y1) - std::max(static_cast<float>(y), y0);
    const float xnext = x + dxdy * dy;
    // The height crossed in this row, signed by direction, so that the down and up edges of a
    // contour cancel to the right of the shape.
    const float d = dy * dir;
    // Clamping keeps the winding of parts outside the grid: left of it they count from column 0,
    // right of it they land in column w, which is the next row's first cell.
    const float xa = std::clamp(std::min(x, xnext), 0.0f, w);
    const float xb = std::clamp(std::max(x, xnext), 0.0f, w);
    const float xa_floor = std::floor(xa);
    const auto xai = static_cast<std::int64_t>(xa_floor);
    const float xb_ceil = std::ceil(xb);
    const auto xbi = static_cast<std::int64_t>(xb_ceil);
    if (xbi <= xai + 1) {
      // Within one column the area splits over two cells. A vertical edge at x = 2.25 with d = 1
      // gives xmf = 0.25, so cell 2 gets 0.75 and cell 3 gets 0.25; the running sum is 0.75, then
      // 1.
      const float xmf = 0.5f * (xa + xb) - xa_floor;
      add(row + xai, d - d * xmf);
      add(row + xai + 1, d * xmf);
    } else {
      // Across several columns each cell gets the increase in covered area. From xa = 0.5 to xb =
      // 2.5 with d = 1, s is 0.5 and cells 0 to 3 get 0.0625, 0.4375, 0.4375 and 0.0625, which add
      // up to d.
      const float s = 1.0f / (xb - xa);
      const float xaf = xa - xa_floor;
      const float a0 = 0.5f * s * (1.0f - xaf) * (1.0f - xaf);
      const float xbf = xb - xb_ceil + 1.0f;
      const float am = 0.5f * s * xbf * xbf;
      add(row + xai, d * a0);
      if (xbi == xai + 2) {
        add(row + xai + 1, d * (1.0f - a0 - am));
      } else {
        const float a1 = s * (1.5f - xaf);
        add(row + xai + 1, d * (a1 - a0));
        for (std::int64_t xi = xai + 2; xi < xbi - 1; ++xi) add(row + xi, d * s);
        const float a2 = a1 + static_cast<float>(xbi - xai - 3) * s;
        add(row + xbi - 1, d * (1.0f - a2 - am));
      }
      add(row + xbi, d * am);
    }
    x = xnext;
  }
}

void CoverageAccumulator::move_to(float x, float y) {
  // An unfinished contour is closed first, or its differences would not cancel and would smear
  // over the pixels that follow.
  close();
  start_x_ = pen_x_ = x;
  start_y_ = pen_y_ = y;
  open_ = true;
}

void CoverageAccumulator::line_to(float x, float y) {
  line(pen_x_, pen_y_, x, y);
  pen_x_ = x;
  pen_y_ = y;
}

void CoverageAccumulator::quad_to(float cx, float cy, float x, float y) {
  const float devx = pen_x_ - 2.0f * cx + x;
  const float devy = pen_y_ - 2.0f * cy + y;
  const float devsq = devx * devx + devy * devy;
  if (devsq < 0.333f) {
    line_to(x, y);
    return;
  }
  // A chord strays by at most dev / (4 n²), and n exceeds the fourth root of 3 × devsq, so the
  // error stays under 0.15 px until the cap of 256 applies. With devsq = 16, n is 3.
  const int n = std::min(1 + static_cast<int>(std::floor(std::sqrt(std::sqrt(3.0f * devsq)))), 256);
  const float x0 = pen_x_, y0 = pen_y_;
  for (int i = 1; i <= n; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(n);
    const float u = 1.0f - t;
    line_to(u * u * x0 + 2.0f * u * t * cx + t * t * x, u * u * y0 + 2.0f * u * t * cy + t * t * y);
  }
}

void CoverageAccumulator::cubic_to(float c1x, float c1y, float c2x, float c2y, float x, float y) {
  const float x0 = pen_x_, y0 = pen_y_;
  // Segment count from the second differences of the control polygon: the curve's
  // second derivative is at most 6 × that, and n chords stray by about
  // 6 × dev / (8 n²) pixels; n = sqrt(15 dev) keeps that near 0.05 px.
  const float ddx = std::max(std::abs(x0 - 2.0f * c1x + c2x), std::abs(c1x - 2.0f * c2x + x));
  const float ddy = std::max(std::abs(y0 - 2.0f * c1y + c2y), std::abs(c1y - 2.0f * c2y + y));
  const float dev = std::sqrt(ddx * ddx + ddy * ddy);
  if (dev < 0.333f) {
    line_to(x, y);
    return;
  }
  const int n = std::min(static_cast<int>(std::ceil(std::sqrt(15.0f * dev))), 256);
  for (int i = 1; i <= n; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(n);
    const float u = 1.0f - t;
    const float a = u * u * u, b = 3.0f * u * u * t, c = 3.0f * u * t * t, d = t * t * t;
    line_to(a * x0 + b * c1x + c * c2x + d * x, a * y0 + b * c1y + c * c2y + d * y);
  }
}

void CoverageAccumulator::close() {
  if (!open_) return;
  if (pen_x_ != start_x_ || pen_y_ != start_y_) line_to(start_x_, start_y_);
  open_ = false;
}

void CoverageAccumulator::draw_outline(const GlyphOutline& outline, float scale, float dx, float dy) {
  auto px = [&](float x) { return x * scale + dx; };
  auto py = [&](float y) { return -y * scale + dy; };
  for (const OutlineSegment& s : outline.segments) {
    switch (s.kind) {
      case OutlineSegment::Kind::Move:
        move_to(px(s.x), py(s.y));
        break;
      case OutlineSegment::Kind::Line:
        line_to(px(s.x), py(s.y));
        break;
      case OutlineSegment::Kind::Quad:
        quad_to(px(s.c1x), py(s.c1y), px(s.x), py(s.y));
        break;
      case OutlineSegment::Kind::Cubic:
        cubic_to(px(s.c1x), py(s.c1y), px(s.c2x), py(s.c2y), px(s.x), py(s.y));
        break;
    }
  }
  close();
}

void CoverageAccumulator::write_texels(std::span<std::uint8_t> dst, std::size_t stride) const {
  // The sum is not reset per row: a closed contour's differences cancel by the next row's first
  // cell, which holds whatever fell on the right edge.
  float sum = 0.0f;
  for (std::uint32_t y = 0; y < height_; ++y) {
    const std::size_t row = static_cast<std::size_t>(y) * width_;
    std::uint8_t* out = dst.data() + static_cast<std::size_t>(y) * stride;
    for (std::uint32_t x = 0; x < width_; ++x) {
      sum += acc_[row + x];
      if (sum == 0.0f) continue;
      // The absolute value makes the outline's overall direction irrelevant, and the minimum caps
      // overlapping contours at full coverage. A sum of 0.5 becomes about 0.616 × 255, stored as
      // 157.
      const float cov = std::pow(std::min(std::abs(sum), 1.0f), kCoverageExponent) * 255.0f;
      out[x] = static_cast<std::uint8_t>(std::clamp(cov, 0.0f, 255.0f));
    }
  }
}

}  // namespace toolkit::core::resources
