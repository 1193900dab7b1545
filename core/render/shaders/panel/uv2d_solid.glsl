// The UV panel's triangles: selection stripes and tint and the flash colour
// over the layout (uv2d_solid), or, with SYMMETRY_LINES, the symmetry lines
// of the enabled axes alone (uv2d_solid_symmetry, placed by the vertex
// position rather than the UV).

#define CUSTOM_DRAW_SET 1
#define SURFACE_DATA_SET 2
#include "../core/frame.glsl"
#include "custom_draw.glsl"
#include "surface_data.glsl"

#ifdef VERTEX_STAGE

#include "../utils/mesh_vertex_input.glsl"

layout(location = 0) flat out uint v_state;
layout(location = 1) out vec3 v_position;

void main() {
#ifdef SYMMETRY_LINES
  vec3 position = in_position;
#else
  vec3 position = uv_plane_position(in_uv, overlay.uv_aspect_ratio);
#endif
  v_state = triangle_states[uint(gl_VertexIndex) / 3u];
  v_position = position;
  gl_Position = apply_viewport(frame_data.view_proj * vec4(position, 1.0));
}

#else

#include "../utils/surface_overlay.glsl"

layout(location = 0) flat in uint v_state;
layout(location = 1) in vec3 v_position;
layout(location = 0) out vec4 out_color;

void main() {
  vec2 p = gl_FragCoord.xy;
  if (outside_viewport(p)) discard;
#ifdef SYMMETRY_LINES
  if ((frame_data.viewport.overlays & OVERLAY_SYMMETRY) == 0u) discard;
  vec4 lines = render_symmetry_lines(vec4(0.0), v_position);
  if (lines.a <= 0.0001) discard;
  out_color = lines;
#else
  out_color = render_surface_overlays(v_state, p, false, v_position) * custom_draw.opacity_modulate;
#endif
}

#endif
