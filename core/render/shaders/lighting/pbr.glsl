// Physically based shading terms: Fresnel, GGX distribution, Smith geometry
// and the Cook-Torrance BRDF.
#ifndef LIGHTING_PBR_GLSL
#define LIGHTING_PBR_GLSL

const float PI = 3.14159265359;

vec3 calculate_f0(vec3 base, float metalness) { return mix(vec3(0.04), base, metalness); }

vec3 fresnel_schlick(float cos_theta, vec3 f0) {
  return f0 + (1.0 - f0) * pow(clamp(1.0 - cos_theta, 0.0, 1.0), 5.0);
}

vec3 fresnel_schlick_roughness(float cos_theta, vec3 f0, float roughness) {
  return f0 + (max(vec3(1.0 - roughness), f0) - f0) * pow(clamp(1.0 - cos_theta, 0.0, 1.0), 5.0);
}

float distribution_ggx(float n_dot_h, float roughness) {
  float a = roughness * roughness;
  float a2 = a * a;
  float d = n_dot_h * n_dot_h * (a2 - 1.0) + 1.0;
  return a2 / (PI * d * d);
}

float geometry_schlick_ggx(float x, float k) { return x / (x * (1.0 - k) + k); }

float geometry_smith(float n_dot_v, float n_dot_l, float roughness) {
  float k = (roughness + 1.0) * (roughness + 1.0) / 8.0;
  return geometry_schlick_ggx(n_dot_v, k) * geometry_schlick_ggx(n_dot_l, k);
}

vec3 diffuse_lambert(vec3 base) { return base / PI; }

vec3 cook_torrance_brdf(vec3 n, vec3 v, vec3 l, vec3 base, float metalness, float roughness) {
  vec3 h = normalize(v + l);
  float n_dot_v = max(dot(n, v), 0.001);
  float n_dot_l = max(dot(n, l), 0.001);
  float n_dot_h = max(dot(n, h), 0.0);
  float v_dot_h = max(dot(v, h), 0.0);
  vec3 f = fresnel_schlick(v_dot_h, calculate_f0(base, metalness));
  float d = distribution_ggx(n_dot_h, roughness);
  float g = geometry_smith(n_dot_v, n_dot_l, roughness);
  vec3 specular = d * f * g / (4.0 * n_dot_v * n_dot_l);
  vec3 kd = (1.0 - f) * (1.0 - metalness);
  return kd * base / PI + specular;
}

#endif
