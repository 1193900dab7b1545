// The three shading modes: flat (the base colour), simple (one light with an
// ambient term, set by the panel) and image-based.
#ifndef LIGHTING_SHADING_GLSL
#define LIGHTING_SHADING_GLSL

#include "../core/frame.glsl"
#include "ibl.glsl"
#include "pbr.glsl"

vec3 shade_simple(vec3 n, vec3 v, vec3 base) {
  ViewportSettings s = frame_data.viewport;
  float r = max(s.roughness, 0.04);
  vec3 l;
  if (s.light_anchor == 0u) {
    // Anchored to the camera: from the eye, a little above.
    vec3 up = view_to_world_normal(vec3(0.0, 1.0, 0.0));
    l = normalize(v + 0.25 * up);
  } else {
    l = normalize(vec3(0.5, 0.9, 0.5));
  }
  float c = dot(n, l);
  float n_dot_l = max(c, 0.0);
  // Wraps the light a little past the terminator.
  float softened = clamp((c + 0.2) / 1.2, 0.0, 1.0);
  vec3 brdf = cook_torrance_brdf(n, v, l, base, 0.0, r);
  vec3 h = normalize(v + l);
  vec3 f = fresnel_schlick(max(dot(v, h), 0.0), calculate_f0(base, 0.0));
  vec3 diffuse_brdf = (1.0 - f) * base / PI;
  vec3 direct = (brdf * n_dot_l + diffuse_brdf * (softened - n_dot_l)) * s.light_intensity * s.specular;
  return base * s.ambient_intensity + direct;
}

vec3 shade(uint mode, vec3 n, vec3 v, vec3 base, float metalness, float roughness, float ao) {
  if (mode == 0u) return base;
  if (mode == 1u) return shade_simple(n, v, base);
  return calculate_ibl(n, v, base, metalness, roughness, ao, frame_data.viewport.environment_intensity);
}

#endif
