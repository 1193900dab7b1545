// Where a viewport lies in the window (`ViewportDefinition`, pixels of the
// window's drawing surface) and the mappings between the viewport's clip
// space, the window's clip space and pixels, for any uniform block that
// holds a definition.
#ifndef DRAW_VIEWPORT_MAPPING_GLSL
#define DRAW_VIEWPORT_MAPPING_GLSL

struct ViewportDefinition {
  vec2 window_size;            // pixels of the window's drawing surface
  vec2 inverse_window_size;
  vec2 viewport_size;          // pixels of the viewport
  vec2 inverse_viewport_size;
  vec2 viewport_origin;        // top-left corner in the window
  vec2 _padding;
};

// A clip position of the viewport moved into the viewport's rectangle of the
// window, in the window's clip space (y up, as the GPU layer's viewport maps
// it).
vec4 apply_viewport_with_data(ViewportDefinition vd, vec4 clip) {
  vec2 ndc = clip.xy / clip.w;
  ndc.y = -ndc.y;
  vec2 viewport_pixel = (ndc * 0.5 + 0.5) * vd.viewport_size;
  vec2 window_pixel = viewport_pixel + vd.viewport_origin;
  vec2 window_clip = (window_pixel * vd.inverse_window_size - 0.5) * 2.0;
  window_clip.y = -window_clip.y;
  return vec4(window_clip * clip.w, clip.z, clip.w);
}

// True when the window pixel `p` lies outside the viewport's rectangle (its
// edges are inside).
bool outside_viewport_with_data(ViewportDefinition vd, vec2 p) {
  vec2 low = vd.viewport_origin;
  vec2 high = low + vd.viewport_size;
  return any(lessThan(p, low)) || any(greaterThan(p, high));
}

vec2 window_pixel_to_viewport_with_data(ViewportDefinition vd, vec2 p) { return p - vd.viewport_origin; }

// 0 .. 1 across the viewport.
vec2 window_pixel_to_uv_with_data(ViewportDefinition vd, vec2 p) {
  return window_pixel_to_viewport_with_data(vd, p) * vd.inverse_viewport_size;
}

// A viewport pixel (y down) in the viewport's clip space (y up).
vec2 viewport_pixel_to_clip(ViewportDefinition vd, vec2 p) {
  vec2 c = p * vd.inverse_viewport_size * 2.0 - 1.0;
  return vec2(c.x, -c.y);
}

// A window pixel (y down) in the window's clip space (y up).
vec2 window_pixel_to_clip(ViewportDefinition vd, vec2 p) {
  vec2 c = p * vd.inverse_window_size * 2.0 - 1.0;
  return vec2(c.x, -c.y);
}

#endif
