#version 450
// out[i] = in[i] * factor + offset, for the first `count` elements.
layout(local_size_x = 64) in;

layout(set = 0, binding = 0) uniform Params {
  uint factor;
  uint offset;
  uint count;
} params;
layout(set = 0, binding = 1) readonly buffer Input { uint values[]; } input_values;
layout(set = 0, binding = 2) writeonly buffer Output { uint values[]; } output_values;

void main() {
  uint i = gl_GlobalInvocationID.x;
  if (i >= params.count) return;
  output_values.values[i] = input_values.values[i] * params.factor + params.offset;
}
