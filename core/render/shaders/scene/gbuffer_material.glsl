// The material pass: the colour texture's four channels x 65535 and the
// metalness and roughness x 255 (both truncated) of the front-most surface
// (the pass tests depth without writing it, so only the surface that won the
// g-buffer pass's depth writes).

#include "../core/frame.glsl"

#ifdef VERTEX_STAGE

#include "../utils/mesh_vertex_input.glsl"

layout(location = 0) out vec2 v_uv;

void main() {
  gl_Position = world_to_clip_position(in_position);
  v_uv = in_uv;
}

#else

layout(set = 1, binding = 0) uniform texture2D color_texture;
layout(set = 1, binding = 1) uniform texture2D material_texture;  // r mask, g roughness, b metalness
layout(set = 1, binding = 2) uniform sampler texture_sampler;

layout(location = 0) in vec2 v_uv;
layout(location = 0) out uvec4 color_alpha;
layout(location = 1) out uvec4 metal_roughness_bump;

void main() {
  vec4 color = texture(sampler2D(color_texture, texture_sampler), v_uv);
  vec4 material = texture(sampler2D(material_texture, texture_sampler), v_uv);
  color_alpha = uvec4(color * 65535.0);
  metal_roughness_bump = uvec4(uint(material.b * 255.0), uint(material.g * 255.0), 0u, 0u);
}

#endif
