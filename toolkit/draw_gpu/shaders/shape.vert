#version 450
#extension GL_GOOGLE_include_directive : require
// One instance is one shape: quads for rectangles, circles and glyphs, two
// triangles along the segment for lines, nothing for other types.
#include "interface_common.glsl"

layout(location = 0) flat out uint v_shape;

void main() {
  Shape s = shapes[gl_InstanceIndex];
  v_shape = gl_InstanceIndex;
  uint type = shape_type(s);
  uint vi = uint(gl_VertexIndex);
  if (type == 1u) {
    vec2 a;
    vec2 b;
    line_points(s, a, b);
    float width = float(byte_of(s.style_geom, 0u));
    uint t = vi / 3u;
    uint k = vi % 3u;
    vec2 base = (t == 0u) ? (k < 2u ? a : b) : (k < 2u ? b : a);
    const float normal_sign[6] = float[6](1.0, -1.0, 1.0, -1.0, 1.0, -1.0);
    const float along_sign[6] = float[6](-1.0, -1.0, 1.0, 1.0, 1.0, -1.0);
    uint v = 3u * (t % 2u) + k;
    float m = width / 2.0 + 1.125;
    vec2 delta = b - a;
    vec2 d = dot(delta, delta) > 0.0 ? normalize(delta) : vec2(1.0, 0.0);
    vec2 n = vec2(-d.y, d.x);
    gl_Position = to_clip(base + n * normal_sign[v] * m + d * along_sign[v] * m);
  } else if (type == 0u || type == 2u || type == 3u) {
    gl_Position = to_clip(shape_quad_vertex(s, vi));
  } else {
    // Outside clip space: no fragments.
    gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
  }
}
