#version 450
#extension GL_GOOGLE_include_directive : require
// The placeholder shape's quad, as the shape shader builds it.
#include "interface_common.glsl"

layout(location = 0) flat out uint v_shape;

void main() {
  v_shape = gl_InstanceIndex;
  gl_Position = to_clip(shape_quad_vertex(shapes[gl_InstanceIndex], uint(gl_VertexIndex)));
}
