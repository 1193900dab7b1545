// The reference board's background: the panel colour with a dot every 20
// window pixels, darker on light backgrounds and lighter on dark ones.

#define CUSTOM_DRAW_SET 1
#include "../core/frame.glsl"
#include "../shader_utils/fullscreen_triangle.glsl"
#include "custom_draw.glsl"

#ifdef VERTEX_STAGE

void main() { gl_Position = vec4(fullscreen_triangle_position(uint(gl_VertexIndex)), 0.0, 1.0); }

#else

layout(location = 0) out vec4 out_color;

void main() {
  vec2 p = gl_FragCoord.xy;
  if (outside_viewport(p)) discard;
  ViewportSettings s = frame_data.viewport;
  vec3 base = s.background_mode == 1u ? s.background_color : s.theme_background_color;
  vec2 cell = fract(p / 20.0) - 0.5;
  float mask = 1.0 - smoothstep(1.0, 2.0, length(cell * 20.0));
  float luminance = dot(base, vec3(0.299, 0.587, 0.114));
  float shift = luminance > 0.5 ? -0.08 : 0.08;
  out_color = vec4(base + shift * mask, 1.0);
}

#endif
