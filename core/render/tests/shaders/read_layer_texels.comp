#version 450
// Copies every texel of every layer of a float 2D-array texture view into a
// storage buffer (layer-major, then row-major vec4), for reading back
// textures made without copy usage.
layout(local_size_x = 8, local_size_y = 8) in;
layout(set = 0, binding = 0) uniform texture2DArray source;
layout(set = 0, binding = 1) uniform sampler unused_sampler;
layout(set = 0, binding = 2, std430) writeonly buffer Texels { vec4 texels[]; };

void main() {
  ivec3 size = textureSize(sampler2DArray(source, unused_sampler), 0);
  ivec3 p = ivec3(gl_GlobalInvocationID.xyz);
  if (p.x >= size.x || p.y >= size.y || p.z >= size.z) return;
  texels[(p.z * size.y + p.y) * size.x + p.x] = texelFetch(sampler2DArray(source, unused_sampler), p, 0);
}
