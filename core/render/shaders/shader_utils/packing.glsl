// Normal packing: unit vectors folded onto the octahedron and stored as two
// values in [0, 1].
#ifndef SHADER_UTILS_PACKING_GLSL
#define SHADER_UTILS_PACKING_GLSL

// Per component 1 when >= 0, else -1 (sign() would give 0 at 0).
vec2 sign_not_zero(vec2 v) { return vec2(v.x >= 0.0 ? 1.0 : -1.0, v.y >= 0.0 ? 1.0 : -1.0); }

vec2 encode_octahedral_normal(vec3 n) {
  vec3 p = n / (abs(n.x) + abs(n.y) + abs(n.z));
  vec2 e = p.xy;
  if (p.z < 0.0) e = (1.0 - abs(p.yx)) * sign_not_zero(p.xy);
  return e * 0.5 + 0.5;
}

vec3 decode_octahedral_normal(vec2 e) {
  vec2 f = e * 2.0 - 1.0;
  vec3 n = vec3(f.x, f.y, 1.0 - abs(f.x) - abs(f.y));
  if (n.z < 0.0) {
    vec2 s = sign_not_zero(f);
    n.xy = vec2((1.0 - abs(n.y)) * s.x, (1.0 - abs(n.x)) * s.y);
  }
  return normalize(n);
}

#endif
