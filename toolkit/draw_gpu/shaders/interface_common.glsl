// Records and helpers shared by the interface shaders: the viewport uniform
// (set 0), the layer's shapes and clip rectangles (set 1), coordinate
// mapping, clip coverage and distance functions.

layout(set = 0, binding = 0) uniform ViewportDefinition {
  vec2 window_size;
  vec2 inverse_window_size;
  vec2 viewport_size;
  vec2 inverse_viewport_size;
  vec2 viewport_origin;
  vec2 padding;
} viewport;

// 40 bytes: see the Shape record of toolkit/draw/renderer/shape.hpp.
struct Shape {
  uint geom_x;           // x | y << 16 (signed)
  uint geom_y;           // w | h << 16 (line: end point, signed)
  uint color_primary;    // RGBA8, red lowest
  uint color_secondary;  // RGBA8
  uint style_geom;       // radius, border, shadow size, shadow offset
  uint style_extra_type; // atlas index in bits 0-7, type in bits 24-31
  uint glyph_uv;         // u | v << 16 (signed)
  uint clip_bitmask;
  uint opacity;          // bits 0-7
  uint clip_bank;
};

// 16 bytes: left | top << 16 (signed), width | height << 16, fades
// right | left << 16, bottom | top << 16.
struct ClipRect {
  uint geom_x;
  uint geom_y;
  uint fade_x;
  uint fade_y;
};

layout(std430, set = 1, binding = 0) readonly buffer Shapes { Shape shapes[]; };
layout(std430, set = 1, binding = 1) readonly buffer Clips { ClipRect clips[]; };

ivec2 unpack_signed(uint v) { return ivec2(int(v << 16) >> 16, int(v) >> 16); }
uvec2 unpack_unsigned(uint v) { return uvec2(v & 0xFFFFu, v >> 16); }
uint byte_of(uint v, uint i) { return (v >> (8u * i)) & 0xFFu; }
uint shape_type(Shape s) { return s.style_extra_type >> 24; }

// Viewport pixel to clip space (y up, as the GPU layer sets the viewport).
vec4 to_clip(vec2 p) {
  vec2 w = p + viewport.viewport_origin;
  return vec4(2.0 * w.x * viewport.inverse_window_size.x - 1.0,
              -(2.0 * w.y * viewport.inverse_window_size.y - 1.0), 0.0, 1.0);
}

// Corner k (0..3: top-left, top-right, bottom-right, bottom-left) for the six
// vertices of a quad.
uint quad_corner(uint vertex_index) {
  const uint corners[6] = uint[6](0u, 1u, 2u, 0u, 2u, 3u);
  return corners[vertex_index % 6u];
}

// The shape's box grown by its shadow margin, corner of vertex `vi`.
vec2 shape_quad_vertex(Shape s, uint vi) {
  vec2 p = vec2(unpack_signed(s.geom_x));
  vec2 size = vec2(unpack_unsigned(s.geom_y));
  float shadow = float(byte_of(s.style_geom, 2u));
  float offset = float(byte_of(s.style_geom, 3u));
  float m = shadow + max(offset, 0.0);
  uint c = quad_corner(vi);
  float x = (c == 0u || c == 3u) ? p.x - m : p.x + size.x + m;
  float y = (c == 0u || c == 1u) ? p.y - m : p.y + size.y + m + offset;
  return vec2(x, y);
}

// Coverage of one edge pair along an axis.
float edge_factor(float p, float low, float high, float fade_low, float fade_high) {
  float f = 1.0;
  if (fade_low > 0.0) {
    f *= clamp((p - low) / fade_low, 0.0, 1.0);
  } else if (p < low) {
    return 0.0;
  }
  if (f <= 0.0) return 0.0;
  if (fade_high > 0.0) {
    f *= clamp((p - high) / -fade_high, 0.0, 1.0);
  } else if (p > high) {
    return 0.0;
  }
  return f;
}

// Product of the coverages of the clip rectangles in the shape's mask, at
// window position `p`; 1 for an empty mask.
float clip_coverage(Shape s, vec2 p) {
  float coverage = 1.0;
  uint mask = s.clip_bitmask;
  for (uint i = 0u; i < 32u && mask != 0u; ++i) {
    uint bit = 1u << i;
    if ((mask & bit) == 0u) continue;
    mask &= ~bit;
    ClipRect r = clips[32u * s.clip_bank + i];
    vec2 lt = vec2(unpack_signed(r.geom_x));
    vec2 wh = vec2(unpack_unsigned(r.geom_y));
    uvec2 fx = unpack_unsigned(r.fade_x);
    uvec2 fy = unpack_unsigned(r.fade_y);
    float x = edge_factor(p.x, lt.x, lt.x + wh.x, float(fx.y), float(fx.x));
    if (x <= 0.0) return 0.0;
    float y = edge_factor(p.y, lt.y, lt.y + wh.y, float(fy.y), float(fy.x));
    if (y <= 0.0) return 0.0;
    coverage *= x * y;
    if (coverage <= 0.0) return 0.0;
  }
  return coverage;
}

// Signed distance of `p` to a box of half size `half_size` with corner radius r.
float rounded_box_distance(vec2 p, vec2 half_size, float r) {
  vec2 q = abs(p) - half_size + r;
  return min(max(q.x, q.y), 0.0) + length(max(q, vec2(0.0))) - r;
}

// `top` composited over `base`, both premultiplied.
vec4 over(vec4 base, vec4 top) {
  return vec4(base.rgb * (1.0 - top.a) + top.rgb, clamp(base.a * (1.0 - top.a) + top.a, 0.0, 1.0));
}

// True when the fragment at window position `p` lies outside the viewport.
bool outside_viewport(vec2 window_pos) {
  vec2 p = window_pos - viewport.viewport_origin;
  return p.x < 0.0 || p.y < 0.0 || p.x > viewport.viewport_size.x || p.y > viewport.viewport_size.y;
}

// Line end points snapped to pixel centres (odd widths) or corners (even).
void line_points(Shape s, out vec2 a, out vec2 b) {
  a = vec2(unpack_signed(s.geom_x)) + 0.5;
  b = vec2(unpack_signed(s.geom_y)) + 0.5;
  uint width = byte_of(s.style_geom, 0u);
  if ((width & 1u) == 1u) {
    a = roundEven(a - 0.5) + 0.5;
    b = roundEven(b - 0.5) + 0.5;
  } else {
    a = roundEven(a + 0.5);
    b = roundEven(b + 0.5);
  }
}
