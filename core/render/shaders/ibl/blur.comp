#version 450
#extension GL_GOOGLE_include_directive : require
// The blurred copy of the environment shown as background: a Gaussian over
// the face's texel grid, reaching into the neighbouring faces through the
// directions of texels beyond the edge.

#include "cube.glsl"

layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(set = 1, binding = 0, std140) uniform BlurParams {
  uint face_size;
  int kernel_radius;
  float sigma;
  uint _pad0;
} params;

void main() {
  uvec3 id = gl_GlobalInvocationID;
  if (id.x >= params.face_size || id.y >= params.face_size || id.z >= 6u) return;
  float inv = 1.0 / float(params.face_size);
  int r = params.kernel_radius;
  float two_s2 = 2.0 * params.sigma * params.sigma;
  vec4 sum = vec4(0.0);
  float weight = 0.0;
  for (int dy = -r; dy <= r; ++dy) {
    for (int dx = -r; dx <= r; ++dx) {
      float w = exp(-float(dx * dx + dy * dy) / two_s2);
      float su = (float(int(id.x) + dx) * 2.0 + 1.0) * inv - 1.0;
      float sv = -((float(int(id.y) + dy) * 2.0 + 1.0) * inv - 1.0);
      sum += sample_source(normalize(face_dir(id.z, vec2(su, sv))), 0.0) * w;
      weight += w;
    }
  }
  imageStore(dest_cubemap, ivec3(id), sum / weight);
}
