#version 450
// Reads a wire group (the vertex buffer as storage, an index list): point i
// carries the list's entry i and the position x and UV of the vertex it names.
struct StorageVertex {
  float position_x, position_y, position_z;
  uint flags;
  float normal_x, normal_y, normal_z;
  float tangent_x, tangent_y, tangent_z, tangent_w;
  float uv_x, uv_y;
};
layout(set = 0, binding = 0) readonly buffer VertexData { StorageVertex vertex_data[]; };
layout(set = 0, binding = 1) readonly buffer WireIndices { uint wire_indices[]; };
const uint kWidth = 64u;

layout(location = 0) flat out uvec4 words;

void main() {
  uint i = uint(gl_VertexIndex);
  float w = float(kWidth);
  gl_Position = vec4((float(i % kWidth) + 0.5) / w * 2.0 - 1.0, 1.0 - (float(i / kWidth) + 0.5) / w * 2.0, 0.0, 1.0);
  gl_PointSize = 1.0;
  StorageVertex v = vertex_data[wire_indices[i]];
  words = uvec4(wire_indices[i], floatBitsToUint(v.position_x), floatBitsToUint(v.uv_x), floatBitsToUint(v.uv_y));
}
