// Premultiplied colour helpers: unpack_rgba8 and premul_overlay from the
// draw lists' programs, and the straight colour of a premultiplied one.
#ifndef SHADER_UTILS_COLOR_GLSL
#define SHADER_UTILS_COLOR_GLSL

#include "draw/shaders/color.glsl"

// The straight colour of a premultiplied one; black where it is transparent.
vec3 normalize_opaque(vec4 c) { return c.a > 0.0 ? c.rgb / c.a : vec3(0.0); }

#endif
