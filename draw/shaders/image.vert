#version 450
#extension GL_GOOGLE_include_directive : require
// The image draw list's vertex program: two triangles of the unit quad,
// placed by each entry's transform.
#include "image_common.glsl"

layout(location = 0) out vec2 v_uv;
layout(location = 1) flat out uint v_draw_id;

const vec2 QUAD[6] = vec2[6](vec2(0.0, 0.0), vec2(1.0, 0.0), vec2(0.0, 1.0), vec2(1.0, 0.0), vec2(0.0, 1.0),
                             vec2(1.0, 1.0));

void main() {
  uint draw_id = uint(gl_InstanceIndex);
  vec2 corner = QUAD[uint(gl_VertexIndex) % 6u];
  gl_Position = apply_viewport(params_data[draw_id].transform * vec4(corner, 0.0, 1.0));
  v_uv = corner;
  v_draw_id = draw_id;
}
