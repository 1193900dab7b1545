#version 450
// Writes (x, y, layer, 0.5) into every texel of every layer.
layout(local_size_x = 4, local_size_y = 4) in;
layout(set = 0, binding = 0, rgba16f) uniform writeonly image2DArray target;

void main() {
  ivec3 texel = ivec3(gl_GlobalInvocationID.xy, int(gl_WorkGroupID.z));
  imageStore(target, texel, vec4(vec3(texel), 0.5));
}
