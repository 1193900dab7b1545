/*
 * Evaluates shape records analytically, pixel by pixel, instead of running a GPU pipeline. The
 * entry point fills the frame, then takes the shapes in list order and asks shade for a colour at
 * each pixel centre; that colour is scaled by opacity and clip coverage and blended into the bytes
 * left by the shapes before it. Shapes are described by signed distances, negative inside and
 * positive outside, which become antialiased coverage over one pixel. Colours are handled as
 * premultiplied throughout, so a scale applies to all four channels together.
 */
#include "toolkit/testing/shape_raster.hpp"

#include <algorithm>
#include <cmath>

namespace toolkit::testing {

namespace {

using Rgba = std::array<float, 4>;

Rgba unpack(std::uint32_t c) {
  return {(c & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, ((c >> 16) & 0xFF) / 255.0f, (c >> 24) / 255.0f};
}

Rgba scaled(const Rgba& c, float k) { return {c[0] * k, c[1] * k, c[2] * k, c[3] * k}; }

// `top` over `base`, the shader's `over`.
Rgba over(const Rgba& base, const Rgba& top) {
  // Top is added without multiplying it by its own alpha, because its channels are taken as
  // premultiplied. Only alpha is clamped here; the colour channels are limited later, in to_byte.
  return {base[0] * (1 - top[3]) + top[0], base[1] * (1 - top[3]) + top[1], base[2] * (1 - top[3]) + top[2],
          std::clamp(base[3] * (1 - top[3]) + top[3], 0.0f, 1.0f)};
}

// Takes a point relative to the box centre, half extents and a corner radius. With half extents 10
// and 5 and radius 2, the point (12, 0) gives qx 4 and qy -3, so the result is 4 - 2 = 2 pixels
// outside.
float rounded_box_distance(float px, float py, float hx, float hy, float r) {
  const float qx = std::abs(px) - hx + r;
  const float qy = std::abs(py) - hy + r;
  return std::min(std::max(qx, qy), 0.0f) + std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) - r;
}

Rgba filled_with_border(const draw::Shape& s, float d, float border_width) {
  // Coverage is 0.5 - d, clamped: 1 from half a pixel inside the edge, 0.5 on it, 0 from half a
  // pixel outside.
  const float a = std::clamp((d - 0.5f) / -1.0f, 0.0f, 1.0f);
  // The border's inner edge is blurred over one pixel too: for width 2, b rises from 0 at d = -2.5
  // to 1 at d = -1.5. Without the test for zero, a borderless shape would get the secondary colour
  // along its rim.
  const float b = border_width > 0 ? std::clamp(d + border_width + 0.5f, 0.0f, 1.0f) : 0.0f;
  return scaled(over(unpack(s.color_primary), scaled(unpack(s.color_secondary), b)), a);
}

float smoothstep(float e0, float e1, float x) {
  // The two edges must differ, or this divides by zero; the caller passes -shadow and 1.5 * shadow
  // only when shadow is positive.
  const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}

// Coverage along one axis. A positive fade ramps inwards from its bound, and a zero fade is a hard
// cut that includes the bound itself. With low 0 and fade_low 20, p = 5 gives 0.25. Where both
// ramps overlap, their factors multiply.
float edge_factor(float p, float low, float high, float fade_low, float fade_high) {
  float f = 1;
  if (fade_low > 0) {
    f *= std::clamp((p - low) / fade_low, 0.0f, 1.0f);
  } else if (p < low) {
    return 0;
  }
  if (f <= 0) return 0;
  if (fade_high > 0) {
    f *= std::clamp((p - high) / -fade_high, 0.0f, 1.0f);
  } else if (p > high) {
    return 0;
  }
  return f;
}

float clip_coverage(const draw::Shape& s, std::span<const draw::ClipPage> pages, float x, float y) {
  float coverage = 1;
  for (std::uint32_t i = 0; i < 32; ++i) {
    if ((s.clip_bitmask & (1u << i)) == 0) continue;
    // Tested only once a bit is set, so a shape with an empty mask stays fully visible whatever
    // its bank. A shape that does ask for clipping from a bank past the end of the pages is
    // hidden.
    if (s.clip_bank >= pages.size()) return 0;
    const draw::ClipRect& r = pages[s.clip_bank].records[i];
    const float cx = edge_factor(x, r.x, static_cast<float>(r.x) + r.w, r.fade_neg_x, r.fade_pos_x);
    if (cx <= 0) return 0;
    const float cy = edge_factor(y, r.y, static_cast<float>(r.y) + r.h, r.fade_neg_y, r.fade_pos_y);
    if (cy <= 0) return 0;
    // Nested clips multiply, so two half-faded rectangles leave a quarter.
    coverage *= cx * cy;
  }
  return coverage;
}

// Line end points snapped to pixel centres (odd widths) or corners (even).
void line_points(const draw::Shape& s, float& ax, float& ay, float& bx, float& by) {
  // For lines, w and h hold the second end point, not a size. A coordinate of 10 ends up at 10.5
  // for an odd width and at 11 for an even one.
  ax = s.x + 0.5f, ay = s.y + 0.5f, bx = s.w + 0.5f, by = s.h + 0.5f;
  if (s.style_geom[0] & 1) {
    ax = std::nearbyint(ax - 0.5f) + 0.5f, ay = std::nearbyint(ay - 0.5f) + 0.5f;
    bx = std::nearbyint(bx - 0.5f) + 0.5f, by = std::nearbyint(by - 0.5f) + 0.5f;
  } else {
    ax = std::nearbyint(ax + 0.5f), ay = std::nearbyint(ay + 0.5f);
    bx = std::nearbyint(bx + 0.5f), by = std::nearbyint(by + 0.5f);
  }
}

// The shape's colour at pixel centre (x, y), or none outside the geometry the
// vertex shader covers.
std::optional<Rgba> shade(const draw::Shape& s, float x, float y, const AtlasTexel& atlas) {
  const auto type = static_cast<draw::ShapeType>(s.type);
  if (type == draw::ShapeType::Line) {
    float ax, ay, bx, by;
    line_points(s, ax, ay, bx, by);
    const float width = s.style_geom[0];
    // Coverage already reaches 0 half a pixel beyond the half width, so cutting at this larger
    // margin removes nothing visible.
    const float m = width / 2 + 1.125f;
    const float dx = bx - ax, dy = by - ay;
    const float len = std::hypot(dx, dy);
    // A line of zero length has no direction; the x axis stands in and the division by zero is
    // avoided.
    const float ux = len > 0 ? dx / len : 1, uy = len > 0 ? dy / len : 0;
    const float along = (x - ax) * ux + (y - ay) * uy;
    const float across = -(x - ax) * uy + (y - ay) * ux;
    if (along < -m || along > len + m || std::abs(across) > m) return std::nullopt;
    const float len2 = dx * dx + dy * dy;
    // Clamping t to the segment measures distance to the nearest end point beyond the ends, which
    // rounds the caps. A zero-length line becomes a disc.
    const float t = len2 > 0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / len2, 0.0f, 1.0f) : 0.0f;
    const float d = std::hypot(x - (ax + dx * t), y - (ay + dy * t)) - width / 2;
    return scaled(unpack(s.color_primary), std::clamp((d - 0.5f) / -1.0f, 0.0f, 1.0f));
  }
  if (type != draw::ShapeType::Rect && type != draw::ShapeType::Circle && type != draw::ShapeType::Glyph) {
    return std::nullopt;
  }
  const float shadow = s.style_geom[2];
  const float offset = s.style_geom[3];
  const float margin = type == draw::ShapeType::Rect ? shadow + std::max(offset, 0.0f) : 0.0f;
  // The extent test uses the size as unsigned 16-bit, while the shading below uses it signed: a
  // width of -1 is 65535 here and -1 there.
  const auto w = static_cast<std::uint16_t>(s.w), h = static_cast<std::uint16_t>(s.h);
  // A rectangle's lower bound gets the offset on top of the margin: shadow 4 and offset 2 give 6
  // pixels on the other sides and 8 below.
  if (x < s.x - margin || x > s.x + w + margin || y < s.y - margin ||
      y > s.y + h + margin + (type == draw::ShapeType::Rect ? offset : 0.0f)) {
    return std::nullopt;
  }
  // The fragment shader reads the size as signed.
  const float sw = s.w, sh = s.h;
  if (type == draw::ShapeType::Rect) {
    const float hx = sw / 2, hy = sh / 2;
    const float radius = s.style_geom[0];
    const float d = rounded_box_distance(x - (s.x + hx), y - (s.y + hy), hx, hy, radius);
    Rgba c = filled_with_border(s, d, s.style_geom[1]);
    if (shadow > 0) {
      const float ds = rounded_box_distance(x - (s.x + hx), y - (s.y + hy + offset), hx, hy, radius);
      // Opacity peaks at 0.15. For shadow 8 the ramp starts falling at ds = -8 and reaches 0 at ds
      // = 12.
      const float alpha = (1 - smoothstep(-shadow, 1.5f * shadow, ds)) * 0.15f;
      c = over(Rgba{0, 0, 0, alpha}, c);
    }
    return c;
  }
  if (type == draw::ShapeType::Circle) {
    // The radius comes from the width alone; the height only places the centre.
    const float d = std::hypot(x - (s.x + sw / 2), y - (s.y + sh / 2)) - sw / 2;
    return filled_with_border(s, d, s.style_geom[1]);
  }
  if (s.atlas_index > 3) return std::nullopt;
  // One texel per pixel, without filtering: pixel column 12 of a glyph at x 10 with glyph_u 100
  // reads texel column 102.
  const int tx = static_cast<int>(std::floor(x)) - s.x + s.glyph_u;
  const int ty = static_cast<int>(std::floor(y)) - s.y + s.glyph_v;
  return scaled(unpack(s.color_primary), atlas(s.atlas_index, tx, ty) / 255.0f);
}

std::uint8_t to_byte(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

}  // namespace

CpuFrame raster_shapes(int width, int height, std::uint32_t clear, std::span<const draw::Shape> shapes,
                       std::span<const draw::ClipPage> pages, const AtlasTexel& atlas) {
  CpuFrame f{width, height, {}};
  const Texel background{static_cast<std::uint8_t>(clear), static_cast<std::uint8_t>(clear >> 8),
                         static_cast<std::uint8_t>(clear >> 16), static_cast<std::uint8_t>(clear >> 24)};
  // Widening before the multiplication keeps the pixel count from overflowing int.
  f.pixels.assign(static_cast<std::size_t>(width) * height, background);
  for (const draw::Shape& s : shapes) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const float px = x + 0.5f, py = y + 0.5f;
        auto c = shade(s, px, py, atlas);
        if (!c) continue;
        const float k = s.opacity / 255.0f * clip_coverage(s, pages, px, py);
        const Rgba src = scaled(*c, k);
        if (src[0] < 0.0001f && src[1] < 0.0001f && src[2] < 0.0001f && src[3] < 0.0001f) continue;
        Texel& d = f.pixels[static_cast<std::size_t>(y) * width + x];
        // The result is rounded to bytes after every shape, so later shapes blend with the rounded
        // value; collecting in floats would give different pictures. Black at alpha 0.15 over a
        // channel of 200 stores 170.
        for (int i = 0; i < 4; ++i) d[i] = to_byte(src[i] + d[i] / 255.0f * (1 - src[3]));
      }
    }
  }
  return f;
}

}  // namespace toolkit::testing
