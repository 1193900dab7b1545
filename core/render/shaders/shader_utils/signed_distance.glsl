// Anti-aliased coverage from distances in pixels.
#ifndef SHADER_UTILS_SIGNED_DISTANCE_GLSL
#define SHADER_UTILS_SIGNED_DISTANCE_GLSL

#include "draw/shaders/signed_distance.glsl"
#include "math.glsl"

// 1 inside (d <= -0.5), 0 outside (d >= 0.5), linear over one pixel.
float render_antialiased(float d) { return clamp((d - 0.5) / (-0.5 - 0.5), 0.0, 1.0); }

// Strength of grid lines at `uv` with `resolution` cells per unit: lines one
// pixel wide that fade out as the cells shrink to 4 pixels.
float uv_grid_overlay(vec2 uv, vec2 resolution) {
  vec2 p = uv * resolution;
  vec2 e = ewidth2(p);
  vec2 d = abs(fract(p - 0.5) - 0.5) / e;
  vec2 line = linearstep(1.0, 0.0, d) * linearstep(0.25, 0.0, e);
  return clamp(line.x + line.y, 0.0, 1.0);
}

#endif
