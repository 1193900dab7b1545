// Low-discrepancy points and GGX importance sampling of the image-based
// lighting programs.
#ifndef IBL_SAMPLING_GLSL
#define IBL_SAMPLING_GLSL

const float IBL_PI = 3.14159265359;

// Base-2 Van der Corput radical inverse: the bits of i mirrored, / 2^32.
float radical_inverse_vdc(uint i) { return float(bitfieldReverse(i)) * 2.3283064365386963e-10; }

vec2 hammersley(uint i, uint n) { return vec2(float(i) / float(n), radical_inverse_vdc(i)); }

// A half vector around +Z drawn from the GGX distribution with alpha^2 = a2.
vec3 importance_sample_ggx(vec2 xi, float a2) {
  float phi = 2.0 * IBL_PI * xi.x;
  float cos_theta = sqrt((1.0 - xi.y) / (1.0 + (a2 - 1.0) * xi.y));
  float sin_theta = sqrt(1.0 - cos_theta * cos_theta);
  return vec3(sin_theta * cos(phi), sin_theta * sin(phi), cos_theta);
}

#endif
