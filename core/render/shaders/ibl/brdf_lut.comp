#version 450
#extension GL_GOOGLE_include_directive : require
// The split-sum BRDF look-up texture: texel (x, y) holds the scale and bias
// of F0 for N.V = (x + 0.5) / W and roughness (y + 0.5) / H.

#include "sampling.glsl"

layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;
layout(set = 0, binding = 0, rgba16f) uniform writeonly image2D output_texture;

const uint SAMPLES = 1024u;

vec2 integrate_brdf(float n_dot_v, float roughness) {
  vec3 v = vec3(sqrt(1.0 - n_dot_v * n_dot_v), 0.0, n_dot_v);
  float a = 0.0;
  float b = 0.0;
  float a2 = roughness * roughness * roughness * roughness;
  float k = roughness * roughness / 2.0;
  for (uint i = 0u; i < SAMPLES; ++i) {
    vec3 h = importance_sample_ggx(hammersley(i, SAMPLES), a2);
    vec3 l = normalize(2.0 * dot(v, h) * h - v);
    float n_dot_l = max(l.z, 0.0);
    float n_dot_h = max(h.z, 0.0);
    float v_dot_h = max(dot(v, h), 0.0);
    if (n_dot_l > 0.0) {
      float g = n_dot_v / (n_dot_v * (1.0 - k) + k) * (n_dot_l / (n_dot_l * (1.0 - k) + k));
      float g_vis = g * v_dot_h / (n_dot_h * n_dot_v);
      float fc = pow(1.0 - v_dot_h, 5.0);
      a += (1.0 - fc) * g_vis;
      b += fc * g_vis;
    }
  }
  return vec2(a, b) / float(SAMPLES);
}

void main() {
  ivec2 size = imageSize(output_texture);
  uvec2 id = gl_GlobalInvocationID.xy;
  if (id.x >= uint(size.x) || id.y >= uint(size.y)) return;
  float n_dot_v = max((float(id.x) + 0.5) / float(size.x), 0.001);
  float roughness = max((float(id.y) + 0.5) / float(size.y), 0.001);
  imageStore(output_texture, ivec2(id), vec4(integrate_brdf(n_dot_v, roughness), 0.0, 1.0));
}
