// Where a viewport lies in the window and the overlay opacity: the uniform
// block of every overlay and draw-list program (set 0), and the mapping of a
// viewport's clip space into the window's.

#include "color.glsl"
#include "viewport_mapping.glsl"

layout(set = 0, binding = 0) uniform Uniforms {
  ViewportDefinition viewport;
  float opacity_modulate;
} uniforms;

vec4 apply_viewport(vec4 clip) { return apply_viewport_with_data(uniforms.viewport, clip); }

// True when the window pixel `p` lies outside the viewport's rectangle.
bool outside_viewport(vec2 p) { return outside_viewport_with_data(uniforms.viewport, p); }
