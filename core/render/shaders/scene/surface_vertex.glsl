// The vertex program of the surfaces drawn with their display textures
// (forward and linked-list collect): world-space positions and normals, the
// UV and, with NORMAL_MAP, the tangent.

#include "../core/frame.glsl"
#include "../utils/mesh_vertex_input.glsl"

layout(location = 0) out vec3 v_world_normal;
layout(location = 1) out vec2 v_uv;
#ifdef NORMAL_MAP
layout(location = 2) out vec4 v_tangent;
#endif

void main() {
  gl_Position = world_to_clip_position(in_position);
  v_world_normal = in_normal;
  v_uv = in_uv;
#ifdef NORMAL_MAP
  v_tangent = in_tangent;
#endif
}
