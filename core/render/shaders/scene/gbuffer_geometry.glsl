// The g-buffer pass: the view-space normal, octahedral-encoded, and the
// depth. The plain program encodes the vertex normal per vertex (the encoding
// is interpolated, not the normal); the normal-map program (NORMAL_MAP)
// perturbs the interpolated world normal per pixel.

#include "../core/frame.glsl"
#include "../shader_utils/packing.glsl"
#include "../utils/surface_geom.glsl"

#ifdef VERTEX_STAGE

#include "../utils/mesh_vertex_input.glsl"

#ifdef NORMAL_MAP
layout(location = 0) out vec3 v_world_normal;
layout(location = 1) out vec4 v_tangent;
layout(location = 2) out vec2 v_uv;
#else
layout(location = 0) out vec2 v_encoded_normal;
#endif

void main() {
  gl_Position = world_to_clip_position(in_position);
#ifdef NORMAL_MAP
  v_world_normal = in_normal;
  v_tangent = in_tangent;
  v_uv = in_uv;
#else
  v_encoded_normal = encode_octahedral_normal(world_to_view_normal(in_normal));
#endif
}

#else

layout(location = 0) out vec2 out_normal;

#ifdef NORMAL_MAP
layout(set = 1, binding = 0) uniform texture2D normal_map;
layout(set = 1, binding = 1) uniform sampler normal_map_sampler;
layout(location = 0) in vec3 v_world_normal;
layout(location = 1) in vec4 v_tangent;
layout(location = 2) in vec2 v_uv;

void main() {
  vec3 s = texture(sampler2D(normal_map, normal_map_sampler), vec2(v_uv.x, 1.0 - v_uv.y)).rgb;
  vec3 n = normal_from_tangent_sample(v_world_normal, v_tangent, s);
  out_normal = encode_octahedral_normal(world_to_view_normal(n));
}
#else
layout(location = 0) in vec2 v_encoded_normal;

void main() { out_normal = v_encoded_normal; }
#endif

#endif
