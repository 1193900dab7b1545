// The panel's custom draw uniforms (`CustomDrawUniforms`) at set
// CUSTOM_DRAW_SET: where the panel lies in the window and the opacity that
// multiplies every output.
#ifndef PANEL_CUSTOM_DRAW_GLSL
#define PANEL_CUSTOM_DRAW_GLSL

#include "draw/shaders/viewport_mapping.glsl"

layout(set = CUSTOM_DRAW_SET, binding = 0, std140) uniform CustomDrawUniforms {
  ViewportDefinition viewport;
  float opacity_modulate;
} custom_draw;

vec4 apply_viewport(vec4 clip) { return apply_viewport_with_data(custom_draw.viewport, clip); }
bool outside_viewport(vec2 window_pixel) { return outside_viewport_with_data(custom_draw.viewport, window_pixel); }

// A panel clip position in the window: its clip position and its pixel
// (origin top-left).
struct WindowPoint {
  vec4 clip;
  vec2 pixel;
};

WindowPoint project_to_window(vec4 panel_clip) {
  vec4 clip = apply_viewport(panel_clip);
  vec2 ndc = clip.xy / clip.w;
  vec2 half_size = custom_draw.viewport.window_size * 0.5;
  return WindowPoint(clip, vec2(ndc.x, -ndc.y) * half_size + half_size);
}

#endif
