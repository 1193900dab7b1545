// The display blit's pick map: every pixel a surface covers gets the
// texture-set code and the UV of the surface point seen there. x holds the
// low six bits of the set's index and the upper 26 bits of u's pattern, y
// three more bits of u and the upper 29 bits of v's; a third target holds
// the whole set index, so sets past 63 stay apart. Three r32uint targets.

layout(set = 0, binding = 0) uniform CameraData {
  mat4 view_proj;
} camera;

#ifdef VERTEX_STAGE

#include "core/render/shaders/utils/mesh_vertex_input.glsl"

layout(location = 0) out vec2 v_uv;
layout(location = 1) flat out uint v_texture_set_idx;

void main() {
  gl_Position = camera.view_proj * vec4(in_position, 1.0);
  v_uv = in_uv;
  v_texture_set_idx = uint(gl_InstanceIndex);
}

#else

layout(location = 0) in vec2 v_uv;
layout(location = 1) flat in uint v_texture_set_idx;
layout(location = 0) out uint packed_x;
layout(location = 1) out uint packed_y;
layout(location = 2) out uint texture_set;

void main() {
  uint p = floatBitsToUint(v_uv.x) >> 3;
  uint q = floatBitsToUint(v_uv.y) >> 3;
  uint code = v_texture_set_idx & 63u;
  packed_x = code | ((p >> 3) << 6);
  packed_y = ((p & 7u) << 29) | q;
  texture_set = v_texture_set_idx;
}

#endif
