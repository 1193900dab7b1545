// The shading of one surface point, shared by the deferred resolve, the
// forward and the linked-list programs so that a surface looks the same
// whichever path draws it.
#ifndef UTILS_SURFACE_SHADING_GLSL
#define UTILS_SURFACE_SHADING_GLSL

#include "../core/frame.glsl"
#include "../lighting/shading.glsl"
#include "../shader_utils/tonemap.glsl"

vec3 shade_surface(vec3 n, vec3 p, vec3 base, float metalness, float roughness, float ao) {
  uint mode = frame_data.viewport.shading_mode;
  vec3 v = normalize(get_camera_position() - p);
  vec3 c = shade(mode, normalize(n), v, base, metalness, max(roughness, 0.04), ao);
  // Image-based lighting is high dynamic range; flat and simple are not.
  if (mode >= 2u) c = aces_fitted(c);
  return c;
}

vec4 shade_surface_premultiplied(vec3 n, vec3 p, vec3 base, float metalness, float roughness, float ao,
                                 float alpha) {
  return vec4(shade_surface(n, p, base, metalness, roughness, ao) * alpha, alpha);
}

#endif
