// Surface geometry: positions from depth and normals from normal maps.
#ifndef UTILS_SURFACE_GEOM_GLSL
#define UTILS_SURFACE_GEOM_GLSL

#include "../core/frame.glsl"

// The world position of a pixel position (y down) at a reversed depth.
vec3 reconstruct_world_position(vec2 pixel, float depth, vec2 size) {
  return clip_to_world_position(vec4(pixel.x / size.x * 2.0 - 1.0, 1.0 - pixel.y / size.y * 2.0, depth, 1.0));
}

// The normal `n` perturbed by the tangent-space sample `s` (colour of a
// normal map whose green points down the texture) with the tangent `t`
// (w = handedness).
vec3 normal_from_tangent_sample(vec3 n, vec4 t, vec3 s) {
  vec3 nn = normalize(n);
  vec3 tt = normalize(t.xyz);
  vec3 bb = cross(nn, tt) * t.w;
  vec3 m = s * 2.0 - 1.0;
  m.y = -m.y;
  return normalize(tt * m.x + bb * m.y + nn * m.z);
}

#endif
