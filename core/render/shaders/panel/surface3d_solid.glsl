// The 3D panel's surface overlay: selection stripes and tint, symmetry lines
// and the flash colour over the surfaces, faded where the rendered scene
// hides them.

#define CUSTOM_DRAW_SET 2
#define SURFACE_DATA_SET 3
#include "../core/frame.glsl"
#include "custom_draw.glsl"
#include "surface_data.glsl"

#ifdef VERTEX_STAGE

#include "../utils/mesh_vertex_input.glsl"

layout(location = 0) flat out uint v_state;
layout(location = 1) out vec3 v_world_position;

void main() {
  v_state = triangle_states[uint(gl_VertexIndex) / 3u];
  v_world_position = in_position;
  gl_Position = apply_viewport(frame_data.view_proj * vec4(in_position, 1.0));
}

#else

#include "../utils/depth_buffer.glsl"
#include "../utils/surface_overlay.glsl"

layout(location = 0) flat in uint v_state;
layout(location = 1) in vec3 v_world_position;
layout(location = 0) out vec4 out_color;

void main() {
  vec2 p = gl_FragCoord.xy;
  if (outside_viewport(p)) discard;
  float fade = depth_fade(window_pixel_to_uv_with_data(custom_draw.viewport, p), gl_FragCoord.z, 0.025);
  if (fade <= 0.0001) discard;
  out_color = render_surface_overlays(v_state, p, true, v_world_position) * custom_draw.opacity_modulate * fade;
}

#endif
