// Image-based lighting: diffuse from the spherical-harmonic irradiance,
// specular from the prefiltered cube and the BRDF look-up texture (set 1,
// bindings 4 and 5; r = scale, g = bias, u = N.V, v = roughness).
#ifndef LIGHTING_IBL_GLSL
#define LIGHTING_IBL_GLSL

#include "../environment/environment.glsl"
#include "pbr.glsl"

layout(set = 1, binding = 4) uniform texture2D brdf_lut;
layout(set = 1, binding = 5) uniform sampler brdf_lut_sampler;

vec2 sample_brdf_lut(float n_dot_v, float roughness) {
  vec2 uv = vec2(clamp(n_dot_v, 0.001, 1.0), clamp(roughness, 0.001, 1.0));
  return textureLod(sampler2D(brdf_lut, brdf_lut_sampler), uv, 0.0).rg;
}

vec3 calculate_ibl(vec3 n, vec3 v, vec3 base, float metalness, float roughness, float ao, float intensity) {
  float n_dot_v = max(dot(n, v), 0.001);
  vec3 f0 = mix(vec3(0.04), base, metalness);
  vec3 f = fresnel_schlick_roughness(n_dot_v, f0, roughness);
  vec3 kd = (1.0 - f) * (1.0 - metalness);
  vec3 diffuse = sample_irradiance(n) * base;
  vec3 prefiltered = sample_specular_environment(reflect(-v, n), roughness);
  vec2 scale_bias = sample_brdf_lut(n_dot_v, roughness);
  vec3 specular = prefiltered * (f * scale_bias.x + scale_bias.y);
  return (kd * diffuse + specular) * ao * intensity;
}

#endif
