// The cube programs' textures (set 0) and face geometry. Faces 0 .. 5 are
// +X, -X, +Y, -Y, +Z, -Z, the six layers of a 2D-array texture; a face point
// (u, v) runs over [-1, 1] with v pointing up.
#ifndef IBL_CUBE_GLSL
#define IBL_CUBE_GLSL

layout(set = 0, binding = 0) uniform textureCube source_cubemap;
layout(set = 0, binding = 1) uniform sampler source_sampler;
layout(set = 0, binding = 2, rgba16f) uniform writeonly image2DArray dest_cubemap;

vec3 cube_direction(uint face, float u, float v) {
  if (face == 0u) return vec3(1.0, v, -u);
  if (face == 1u) return vec3(-1.0, v, u);
  if (face == 2u) return vec3(u, 1.0, -v);
  if (face == 3u) return vec3(u, -1.0, v);
  if (face == 4u) return vec3(u, v, 1.0);
  return vec3(-u, v, -1.0);
}

vec4 sample_source(vec3 direction, float level) {
  return textureLod(samplerCube(source_cubemap, source_sampler), direction, level);
}

#endif
