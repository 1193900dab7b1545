#version 450
// Reads a surface's vertex buffer as vertex input and its surface-data group
// (triangle states, overlay), and hands four words of vertex i to the pixel
// i of a row-major grid 64 wide; the instance index picks the words.
layout(location = 0) in vec3 position;
layout(location = 1) in uint flags;
layout(location = 2) in vec3 normal;
layout(location = 3) in vec4 tangent;
layout(location = 4) in vec2 uv;

layout(set = 0, binding = 0) readonly buffer TriangleStates { uint triangle_states[]; };
layout(set = 0, binding = 1) uniform Overlay {
  mat4 symm_transform;
  uint color_modulate;
  uint hovered_axis;
  float uv_aspect_ratio;
  uint padding;
} overlay;
const uint kWidth = 64u;

layout(location = 0) flat out uvec4 words;

void main() {
  uint i = uint(gl_VertexIndex);
  uint which = uint(gl_InstanceIndex);
  float w = float(kWidth);
  gl_Position = vec4((float(i % kWidth) + 0.5) / w * 2.0 - 1.0, 1.0 - (float(i / kWidth) + 0.5) / w * 2.0, 0.0, 1.0);
  gl_PointSize = 1.0;
  if (which == 0u) {
    words = uvec4(floatBitsToUint(position), flags);
  } else if (which == 1u) {
    words = uvec4(floatBitsToUint(normal), triangle_states[i / 3u]);
  } else if (which == 2u) {
    words = floatBitsToUint(tangent);
  } else if (which == 3u) {
    words = uvec4(floatBitsToUint(uv), overlay.color_modulate, overlay.hovered_axis);
  } else {
    words = uvec4(floatBitsToUint(overlay.uv_aspect_ratio), floatBitsToUint(overlay.symm_transform[0][0]),
                  floatBitsToUint(overlay.symm_transform[3][0]), floatBitsToUint(overlay.symm_transform[3][1]));
  }
}
