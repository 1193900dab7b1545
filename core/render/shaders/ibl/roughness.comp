#version 450
#extension GL_GOOGLE_include_directive : require
// One level of the prefiltered specular cube: the radiance of the source
// chain integrated over the GGX lobe of `roughness` around each texel's
// direction (N = V = R), reading coarser source levels for wider lobes.

#include "cube.glsl"
#include "sampling.glsl"

layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(set = 1, binding = 0, std140) uniform RoughnessParams {
  uint face_id;  // first face of the dispatch
  uint sample_count;
  float roughness;
  uint use_direct_write;  // 1: copy the source, no filtering
  float face_size;        // destination face size
  float source_size;      // source face size
  float _pad0;
  float _pad1;
} params;

void main() {
  uvec3 id = gl_GlobalInvocationID;
  uint face = id.z + params.face_id;
  if (float(id.x) >= params.face_size || float(id.y) >= params.face_size || face >= 6u) return;
  vec2 uv = (vec2(id.xy) * 2.0 + 1.0) / params.face_size - 1.0;
  vec3 n = normalize(face_dir(face, vec2(uv.x, -uv.y)));
  ivec3 texel = ivec3(id.xy, face);
  if (params.use_direct_write == 1u) {
    imageStore(dest_cubemap, texel, sample_source(n, 0.0));
    return;
  }
  vec3 up = abs(n.z) < 0.999 ? vec3(0.0, 0.0, 1.0) : vec3(1.0, 0.0, 0.0);
  vec3 t = normalize(cross(up, n));
  vec3 b = cross(n, t);
  float texel_solid_angle = 4.0 * IBL_PI / (6.0 * params.source_size * params.source_size);
  float r4 = params.roughness * params.roughness * params.roughness * params.roughness;
  float top_level = log2(params.source_size);
  vec3 sum = vec3(0.0);
  float weight = 0.0;
  for (uint i = 0u; i < params.sample_count; ++i) {
    vec3 hs = importance_sample_ggx(hammersley(i, params.sample_count), r4);
    vec3 h = t * hs.x + b * hs.y + n * hs.z;
    float n_dot_h = dot(n, h);
    vec3 l = 2.0 * n_dot_h * h - n;
    float n_dot_l = clamp(dot(n, l), 0.0, 1.0);
    if (n_dot_l > 0.0) {
      float dd = n_dot_h * n_dot_h * (r4 - 1.0) + 1.0;
      float d = r4 / (IBL_PI * dd * dd);
      float pdf = d * n_dot_h / (4.0 * n_dot_h) + 0.0001;
      float sample_solid_angle = 1.0 / (float(params.sample_count) * pdf + 0.0001);
      float level = params.roughness == 0.0
                        ? 0.0
                        : clamp(0.5 * log2(sample_solid_angle / texel_solid_angle), 0.0, top_level);
      sum += sample_source(l, level).rgb * n_dot_l;
      weight += n_dot_l;
    }
  }
  imageStore(dest_cubemap, texel, vec4(sum / max(weight, 0.0001), 1.0));
}
