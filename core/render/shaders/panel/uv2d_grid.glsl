// The UV panel's grid: texel lines at the texture's resolution and the UV
// square's border, fading out as the cells shrink.

#define CUSTOM_DRAW_SET 1
#include "../core/frame.glsl"
#include "custom_draw.glsl"

layout(set = 2, binding = 0, std140) uniform GridUniforms {
  vec2 texture_resolution;
  float uv_aspect_ratio;
  float _padding;
} grid;

#ifdef VERTEX_STAGE

const vec2 CORNERS[6] = vec2[6](vec2(0.0, 0.0), vec2(1.0, 0.0), vec2(1.0, 1.0), vec2(0.0, 0.0), vec2(1.0, 1.0),
                                vec2(0.0, 1.0));

void main() {
  ViewportDefinition vd = custom_draw.viewport;
  vec2 window_pixel = CORNERS[gl_VertexIndex] * vd.viewport_size + vd.viewport_origin;
  gl_Position = vec4(window_pixel_to_clip(vd, window_pixel), 0.0, 1.0);
}

#else

#include "../shader_utils/color.glsl"
#include "../shader_utils/signed_distance.glsl"

layout(location = 0) out vec4 out_color;

void main() {
  vec2 p = gl_FragCoord.xy;
  if (outside_viewport(p)) discard;
  ViewportDefinition vd = custom_draw.viewport;
  vec2 panel_clip = viewport_pixel_to_clip(vd, window_pixel_to_viewport_with_data(vd, p));
  vec4 world = frame_data.inv_view_proj * vec4(panel_clip, 0.5, 1.0);
  vec2 plane = world.xy / world.w;
  vec2 uv = vec2(plane.x + 0.5, plane.y / max(grid.uv_aspect_ratio, 0.0001) + 0.5);
  vec4 color = vec4(0.0);
  color = premul_overlay(color, vec4(0.15, 0.15, 0.15, 0.5) * uv_grid_overlay(uv, max(grid.texture_resolution, 1.0)));
  color = premul_overlay(color, vec4(0.3, 0.3, 0.3, 0.8) * uv_grid_overlay(uv, vec2(1.0)));
  out_color = color * custom_draw.opacity_modulate;
}

#endif
