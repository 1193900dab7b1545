#version 450
// Reads a padding group: point i carries padding UV point i.
layout(set = 0, binding = 0) readonly buffer PaddingUvs { vec2 padding_uvs[]; };
const uint kWidth = 64u;

layout(location = 0) flat out uvec4 words;

void main() {
  uint i = uint(gl_VertexIndex);
  float w = float(kWidth);
  gl_Position = vec4((float(i % kWidth) + 0.5) / w * 2.0 - 1.0, 1.0 - (float(i / kWidth) + 0.5) / w * 2.0, 0.0, 1.0);
  gl_PointSize = 1.0;
  words = uvec4(floatBitsToUint(padding_uvs[i]), i, 0u);
}
