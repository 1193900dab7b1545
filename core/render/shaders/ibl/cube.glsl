// The cube programs' textures (set 0): the source cube, its sampler and the
// destination level, a 2D-array storage texture of six layers.
#ifndef IBL_CUBE_GLSL
#define IBL_CUBE_GLSL

#include "../shader_utils/cube.glsl"

layout(set = 0, binding = 0) uniform textureCube source_cubemap;
layout(set = 0, binding = 1) uniform sampler source_sampler;
layout(set = 0, binding = 2, rgba16f) uniform writeonly image2DArray dest_cubemap;

vec4 sample_source(vec3 direction, float level) {
  return textureLod(samplerCube(source_cubemap, source_sampler), direction, level);
}

#endif
