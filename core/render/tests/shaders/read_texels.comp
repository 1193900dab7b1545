#version 450
// Copies every texel of a float texture into a storage buffer (row-major
// vec4), for reading back textures made without copy usage.
layout(local_size_x = 8, local_size_y = 8) in;
layout(set = 0, binding = 0) uniform texture2D source;
layout(set = 0, binding = 1) uniform sampler unused_sampler;
layout(set = 0, binding = 2, std430) writeonly buffer Texels { vec4 texels[]; };

void main() {
  ivec2 size = textureSize(sampler2D(source, unused_sampler), 0);
  ivec2 p = ivec2(gl_GlobalInvocationID.xy);
  if (p.x >= size.x || p.y >= size.y) return;
  texels[p.y * size.x + p.x] = texelFetch(sampler2D(source, unused_sampler), p, 0);
}
