#version 450
#extension GL_GOOGLE_include_directive : require
// One level of the radiance chain: each destination texel averages four
// points of the twice larger source, weighted towards the face's corners
// where texels cover less solid angle.

#include "cube.glsl"

layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(set = 1, binding = 0, std140) uniform DownsampleParams {
  uint face_size;  // destination face size
  uint _pad0;
  uint _pad1;
  uint _pad2;
} params;

void main() {
  uvec3 id = gl_GlobalInvocationID;
  if (id.x >= params.face_size || id.y >= params.face_size || id.z >= 6u) return;
  float inv = 1.0 / float(params.face_size);
  float x = float(id.x), y = float(id.y);
  vec2 points[4] = vec2[4](vec2((2.0 * x + 1.0 - 0.75) * inv - 1.0, -(2.0 * y + 1.0 - 0.75) * inv + 1.0),
                           vec2((2.0 * x + 1.0 + 0.75) * inv - 1.0, -(2.0 * y + 1.0 - 0.75) * inv + 1.0),
                           vec2((2.0 * x + 1.0 - 0.75) * inv - 1.0, -(2.0 * y + 1.0 + 0.75) * inv + 1.0),
                           vec2((2.0 * x + 1.0 + 0.75) * inv - 1.0, -(2.0 * y + 1.0 + 0.75) * inv + 1.0));
  float raw[4];
  float total = 0.0;
  for (int i = 0; i < 4; ++i) {
    raw[i] = pow(dot(points[i], points[i]) + 1.0, 1.5);
    total += raw[i];
  }
  vec4 sum = vec4(0.0);
  for (int i = 0; i < 4; ++i) {
    float w = raw[i] * (0.5 / total) + 0.125;
    sum += sample_source(normalize(face_dir(id.z, points[i])), 0.0) * w;
  }
  imageStore(dest_cubemap, ivec3(id), sum);
}
