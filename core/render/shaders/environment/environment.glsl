// The lighting environment (set 2): the radiance cube shown as background,
// the spherical-harmonic irradiance, the prefiltered specular cube (level m
// for roughness m / 7) and their sampler.
#ifndef ENVIRONMENT_ENVIRONMENT_GLSL
#define ENVIRONMENT_ENVIRONMENT_GLSL

#include "../shader_utils/cube.glsl"

layout(set = 2, binding = 0) uniform textureCube environment_cubemap;
layout(set = 2, binding = 1, std140) uniform SHCoefficients {
  vec4 data[7];  // 28 floats: coefficient i in floats 3i .. 3i + 2
} irradiance_sh;
layout(set = 2, binding = 2) uniform textureCube prefiltered_cubemap;
layout(set = 2, binding = 3) uniform sampler env_sampler;

float sh_float(int i) { return irradiance_sh.data[i / 4][i % 4]; }
vec3 sh_coefficient(int i) { return vec3(sh_float(3 * i), sh_float(3 * i + 1), sh_float(3 * i + 2)); }

// Irradiance around the normal `n` from the nine coefficients, with the
// cosine lobe's band factors pi, 2 pi / 3 and pi / 4.
vec3 sample_irradiance(vec3 n) {
  const float Y00 = 0.282095;
  const float Y1 = 0.488603;
  const float Y2a = 1.092548;
  const float Y20 = 0.315392;
  const float Y22 = 0.546274;
  const float A0 = 3.141593;
  const float A1 = 2.094395;
  const float A2 = 0.785398;
  float x = n.x, y = n.y, z = n.z;
  vec3 e = A0 * sh_coefficient(0) * Y00 +
           A1 * (sh_coefficient(1) * Y1 * y + sh_coefficient(2) * Y1 * z + sh_coefficient(3) * Y1 * x) +
           A2 * (sh_coefficient(4) * Y2a * x * y + sh_coefficient(5) * Y2a * y * z +
                 sh_coefficient(6) * Y20 * (3.0 * z * z - 1.0) + sh_coefficient(7) * Y2a * x * z +
                 sh_coefficient(8) * Y22 * (x * x - y * y));
  return max(e, vec3(0.0));
}

vec3 sample_specular_environment(vec3 r, float roughness) {
  return textureLod(samplerCube(prefiltered_cubemap, env_sampler), r, roughness * 7.0).rgb;
}

// The face and face coordinates (u right, v up, in [-1, 1]) of a unit
// direction; x wins ties over y and z, y over z.
void dir_to_face_uv(vec3 d, out uint face, out vec2 uv) {
  vec3 a = abs(d);
  if (a.x >= a.y && a.x >= a.z) {
    face = d.x > 0.0 ? 0u : 1u;
    uv = (d.x > 0.0 ? vec2(-d.z, d.y) : vec2(d.z, d.y)) / a.x;
  } else if (a.y >= a.z) {
    face = d.y > 0.0 ? 2u : 3u;
    uv = (d.y > 0.0 ? vec2(d.x, -d.z) : vec2(d.x, d.z)) / a.y;
  } else {
    face = d.z > 0.0 ? 4u : 5u;
    uv = (d.z > 0.0 ? vec2(d.x, d.y) : vec2(-d.x, d.y)) / a.z;
  }
}

// Uniform cubic B-spline weights of the four texels around a fraction t.
vec4 cubic_weights(float t) {
  float t2 = t * t;
  float t3 = t2 * t;
  float s = 1.0 - t;
  return vec4(s * s * s, 3.0 * t3 - 6.0 * t2 + 4.0, -3.0 * t3 + 3.0 * t2 + 3.0 * t + 1.0, t3) / 6.0;
}

// The environment cube filtered with a cubic B-spline over 4 x 4 texels of
// level 0; texels beyond the face's edge come from the neighbouring face
// through their direction.
vec3 sample_environment_bicubic(vec3 d) {
  float s = float(textureSize(samplerCube(environment_cubemap, env_sampler), 0).x);
  uint face;
  vec2 uv;
  dir_to_face_uv(normalize(d), face, uv);
  vec2 t = (uv + 1.0) / 2.0 * s - 0.5;
  vec2 base = floor(t);
  vec2 f = t - base;
  vec4 wu = cubic_weights(f.x);
  vec4 wv = cubic_weights(f.y);
  vec3 sum = vec3(0.0);
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < 4; ++i) {
      vec2 centre = (base + vec2(float(i), float(j)) - 1.0 + 0.5) * 2.0 / s - 1.0;
      vec3 dir = normalize(face_dir(face, centre));
      sum += textureLod(samplerCube(environment_cubemap, env_sampler), dir, 0.0).rgb * wu[i] * wv[j];
    }
  }
  return sum;
}

#endif
