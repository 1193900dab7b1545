// Tone mapping and the sRGB transfer function.
#ifndef SHADER_UTILS_TONEMAP_GLSL
#define SHADER_UTILS_TONEMAP_GLSL

// The fitted ACES filmic curve.
vec3 aces_fitted(vec3 c) { return clamp(c * (2.51 * c + 0.03) / (c * (2.43 * c + 0.59) + 0.14), 0.0, 1.0); }

vec3 linear_to_srgb(vec3 c) {
  vec3 high = 1.055 * pow(max(c, vec3(0.0)), vec3(1.0 / 2.4)) - 0.055;
  return mix(high, 12.92 * c, lessThan(c, vec3(0.0031308)));
}

#endif
