// The tool blit ("tool_blit::shader"): the triangles of one surface seen
// from one symmetry instance of a viewport's camera. A covered pixel
// receives in target0 its triangle index (its bits, not a conversion) and
// the surface point at the centre of the layer texel under it, and in
// target1 the barycentric weights of corners 0 and 1 and that texel
// centre's UV.
#ifndef VIEWPORT_TOOL_BLIT_GLSL
#define VIEWPORT_TOOL_BLIT_GLSL

#include "core/render/shaders/panel/storage_vertex.glsl"

layout(set = 0, binding = 0, std140) uniform CameraData {
  mat4 view_proj;
} camera;

layout(set = 1, binding = 0, std140) uniform ToolBlitUniforms {
  vec2 layer_resolution;
  vec2 _padding;
} uniforms;

// The surface's vertex buffer: element 3t + k is corner k of triangle t.
layout(set = 1, binding = 1, std430) readonly buffer VertexData {
  StorageVertex vertex_data[];
};

vec3 get_vertex_position(uint i) {
  StorageVertex v = vertex_data[i];
  return vec3(v.position_x, v.position_y, v.position_z);
}

vec2 get_vertex_uv(uint i) {
  StorageVertex v = vertex_data[i];
  return vec2(v.uv_x, v.uv_y);
}

#ifdef VERTEX_STAGE

layout(location = 0) out vec3 world_position;
layout(location = 1) out vec2 uv;
layout(location = 2) flat out uint triangle_idx;
layout(location = 3) out vec2 barycentric;

void main() {
  uint i = uint(gl_VertexIndex);
  vec3 position = get_vertex_position(i);
  gl_Position = camera.view_proj * vec4(position, 1.0);
  world_position = position;
  uv = get_vertex_uv(i);
  triangle_idx = i / 3u;
  uint corner = i % 3u;
  barycentric = corner == 0u ? vec2(1.0, 0.0) : (corner == 1u ? vec2(0.0, 1.0) : vec2(0.0, 0.0));
}

#else

layout(location = 0) in vec3 world_position;
layout(location = 1) in vec2 uv;
layout(location = 2) flat in uint triangle_idx;
layout(location = 3) in vec2 barycentric;

layout(location = 0) out vec4 target0;
layout(location = 1) out vec4 target1;

// Barycentric weights of `p` in the UV triangle (uv0, uv1, uv2); all -1 for
// a triangle without area in UV space.
vec3 compute_barycentric_from_uv(vec2 p, vec2 uv0, vec2 uv1, vec2 uv2) {
  vec2 e0 = uv1 - uv0;
  vec2 e1 = uv2 - uv0;
  vec2 e2 = p - uv0;
  float d00 = dot(e0, e0);
  float d01 = dot(e0, e1);
  float d11 = dot(e1, e1);
  float d20 = dot(e2, e0);
  float d21 = dot(e2, e1);
  float denom = d00 * d11 - d01 * d01;
  if (abs(denom) < 1e-10) return vec3(-1.0);
  float inv = 1.0 / denom;
  float b1 = (d11 * d20 - d01 * d21) * inv;
  float b2 = (d00 * d21 - d01 * d20) * inv;
  return vec3(1.0 - b1 - b2, b1, b2);
}

void main() {
  vec2 res = uniforms.layer_resolution;
  // Halfway cases go to the even texel.
  vec2 pixel = roundEven(uv * res - 0.5);
  vec2 snapped_uv = (pixel + 0.5) / res;
  uint t = triangle_idx;
  vec3 b = compute_barycentric_from_uv(snapped_uv, get_vertex_uv(3u * t), get_vertex_uv(3u * t + 1u),
                                       get_vertex_uv(3u * t + 2u));
  // A texel centre beyond the edge opposite corner 0 (or a triangle without
  // UV area) keeps the interpolated point; only b0 is tested.
  vec3 snapped_position = get_vertex_position(3u * t) * b.x + get_vertex_position(3u * t + 1u) * b.y +
                          get_vertex_position(3u * t + 2u) * b.z;
  if (b.x < 0.0) snapped_position = world_position;
  target0 = vec4(uintBitsToFloat(t), snapped_position);
  target1 = vec4(barycentric, snapped_uv);
}

#endif

#endif
