// Cube-map face geometry. Faces 0 .. 5 are +X, -X, +Y, -Y, +Z, -Z (the six
// layers of a 2D-array texture); a face point (u, v) runs over [-1, 1] with
// v pointing up the face.
#ifndef SHADER_UTILS_CUBE_GLSL
#define SHADER_UTILS_CUBE_GLSL

// The (unnormalised) direction of face point uv.
vec3 face_dir(uint face, vec2 uv) {
  float u = uv.x, v = uv.y;
  if (face == 0u) return vec3(1.0, v, -u);
  if (face == 1u) return vec3(-1.0, v, u);
  if (face == 2u) return vec3(u, 1.0, -v);
  if (face == 3u) return vec3(u, -1.0, v);
  if (face == 4u) return vec3(u, v, 1.0);
  return vec3(-u, v, -1.0);
}

#endif
