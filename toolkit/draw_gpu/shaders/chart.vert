#version 450
#extension GL_GOOGLE_include_directive : require
// Shared vertex stage of the colour charts: the chart shape's box, uv from
// (0, 0) at the top-left to (1, 1) at the bottom-right.
#include "interface_common.glsl"

layout(location = 0) flat out uint v_shape;
layout(location = 1) out vec2 v_uv;

void main() {
  Shape s = shapes[gl_InstanceIndex];
  v_shape = gl_InstanceIndex;
  vec2 p = vec2(unpack_signed(s.geom_x));
  vec2 size = vec2(unpack_signed(s.geom_y));
  uint c = quad_corner(uint(gl_VertexIndex));
  vec2 uv = vec2((c == 1u || c == 2u) ? 1.0 : 0.0, (c == 2u || c == 3u) ? 1.0 : 0.0);
  v_uv = uv;
  gl_Position = to_clip(p + uv * size);
}
