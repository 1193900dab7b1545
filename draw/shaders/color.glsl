// Premultiplied colours: unpacking the 8-bit form and laying one over
// another. Shared with the renderer's overlay programs.
#ifndef DRAW_COLOR_GLSL
#define DRAW_COLOR_GLSL

// Four 8-bit channels, red in the lowest byte.
vec4 unpack_rgba8(uint c) {
  return vec4(float(c & 0xFFu), float((c >> 8) & 0xFFu), float((c >> 16) & 0xFFu), float(c >> 24)) / 255.0;
}

// `over` laid over `base`, both premultiplied.
vec4 premul_overlay(vec4 base, vec4 over) {
  return vec4(base.rgb * (1.0 - over.a) + over.rgb, clamp(base.a * (1.0 - over.a) + over.a, 0.0, 1.0));
}

#endif
