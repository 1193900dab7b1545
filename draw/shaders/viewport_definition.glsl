// Where a viewport lies in the window and the overlay opacity: the uniform
// block of every overlay and draw-list program (set 0), and the mapping of a
// viewport's clip space into the window's.

struct ViewportDefinition {
  vec2 window_size;            // pixels of the window's drawing surface
  vec2 inverse_window_size;
  vec2 viewport_size;          // pixels of the viewport
  vec2 inverse_viewport_size;
  vec2 viewport_origin;        // top-left corner in the window
  vec2 _padding;
};

layout(set = 0, binding = 0) uniform Uniforms {
  ViewportDefinition viewport;
  float opacity_modulate;
} uniforms;

// A clip position of the viewport moved into the viewport's rectangle of the
// window, in the window's clip space (y up, as the GPU layer's viewport maps
// it).
vec4 apply_viewport(vec4 clip) {
  vec2 ndc = clip.xy / clip.w;
  ndc.y = -ndc.y;
  vec2 viewport_pixel = (ndc * 0.5 + 0.5) * uniforms.viewport.viewport_size;
  vec2 window_pixel = viewport_pixel + uniforms.viewport.viewport_origin;
  vec2 window_clip = (window_pixel * uniforms.viewport.inverse_window_size - 0.5) * 2.0;
  window_clip.y = -window_clip.y;
  return vec4(window_clip * clip.w, clip.z, clip.w);
}

// True when the window pixel `p` lies outside the viewport's rectangle.
bool outside_viewport(vec2 p) {
  vec2 low = uniforms.viewport.viewport_origin;
  vec2 high = low + uniforms.viewport.viewport_size;
  return any(lessThan(p, low)) || any(greaterThan(p, high));
}

// Four 8-bit channels, red in the lowest byte.
vec4 unpack_rgba8(uint c) {
  return vec4(float(c & 0xFFu), float((c >> 8) & 0xFFu), float((c >> 16) & 0xFFu), float(c >> 24)) / 255.0;
}
