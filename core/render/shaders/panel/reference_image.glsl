// One reference image on the reference board: a textured quad placed by the
// board's camera.

#define CUSTOM_DRAW_SET 2
#include "../core/frame.glsl"
#include "custom_draw.glsl"

#ifdef VERTEX_STAGE

layout(location = 0) in vec2 in_position;
layout(location = 1) in vec2 in_uv;
layout(location = 0) out vec2 v_uv;

void main() {
  gl_Position = apply_viewport(frame_data.view_proj * vec4(in_position, 0.0, 1.0));
  v_uv = vec2(in_uv.x, 1.0 - in_uv.y);
}

#else

layout(set = 1, binding = 0) uniform texture2D t_diffuse;
layout(set = 1, binding = 1) uniform sampler s_diffuse;
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 out_color;

void main() {
  if (outside_viewport(gl_FragCoord.xy)) discard;
  out_color = texture(sampler2D(t_diffuse, s_diffuse), v_uv) * custom_draw.opacity_modulate;
}

#endif
