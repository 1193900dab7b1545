// Small maths shared by the overlay programs.
#ifndef SHADER_UTILS_MATH_GLSL
#define SHADER_UTILS_MATH_GLSL

// 0 at a, 1 at b, linear between and clamped (a may exceed b).
float linearstep(float a, float b, float x) { return clamp((x - a) / (b - a), 0.0, 1.0); }
vec2 linearstep(float a, float b, vec2 x) { return clamp((x - a) / (b - a), 0.0, 1.0); }

// How fast `v` changes per screen pixel: the length of its fine derivatives.
float ewidth(float v) { return length(vec2(dFdxFine(v), dFdyFine(v))); }
// The same per component.
vec2 ewidth2(vec2 v) {
  return vec2(length(vec2(dFdxFine(v.x), dFdyFine(v.x))), length(vec2(dFdxFine(v.y), dFdyFine(v.y))));
}

#endif
