#version 450
#extension GL_EXT_samplerless_texture_functions : require
// Copies every texel of an unsigned-integer texture into a storage buffer
// (row-major uvec4), for reading back the g-buffer targets, which have no
// copy-source usage.
layout(local_size_x = 8, local_size_y = 8) in;
layout(set = 0, binding = 0) uniform utexture2D source;
layout(set = 0, binding = 1, std430) writeonly buffer Texels { uvec4 texels[]; };

void main() {
  ivec2 size = textureSize(source, 0);
  ivec2 p = ivec2(gl_GlobalInvocationID.xy);
  if (p.x >= size.x || p.y >= size.y) return;
  texels[p.y * size.x + p.x] = texelFetch(source, p, 0);
}
