// Premultiplied colour helpers.
#ifndef SHADER_UTILS_COLOR_GLSL
#define SHADER_UTILS_COLOR_GLSL

// The straight colour of a premultiplied one; black where it is transparent.
vec3 normalize_opaque(vec4 c) { return c.a > 0.0 ? c.rgb / c.a : vec3(0.0); }

// `over` laid over `base`, both premultiplied.
vec4 premul_overlay(vec4 base, vec4 over) {
  return vec4(base.rgb * (1.0 - over.a) + over.rgb, clamp(base.a * (1.0 - over.a) + over.a, 0.0, 1.0));
}

// Four 8-bit channels, red in the lowest byte.
vec4 unpack_color(uint c) {
  return vec4(float(c & 0xFFu), float((c >> 8) & 0xFFu), float((c >> 16) & 0xFFu), float(c >> 24)) / 255.0;
}

#endif
