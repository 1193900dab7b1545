// The shading of one fragment of a surface drawn with its display textures,
// shared by the forward and the linked-list collect programs. Set 1: colour
// (premultiplied), material (r mask, g roughness, b metalness), their
// sampler, the BRDF look-up texture (4, 5); with NORMAL_MAP, set 3 bindings
// 0 and 1 hold the normal map.

#include "../core/frame.glsl"
#include "../shader_utils/color.glsl"
#include "../utils/surface_geom.glsl"
#include "../utils/surface_shading.glsl"

layout(set = 1, binding = 0) uniform texture2D color_texture;
layout(set = 1, binding = 1) uniform texture2D material_texture;
layout(set = 1, binding = 2) uniform sampler texture_sampler;

#ifdef NORMAL_MAP
layout(set = 3, binding = 0) uniform texture2D normal_map;
layout(set = 3, binding = 1) uniform sampler normal_map_sampler;
layout(location = 2) in vec4 v_tangent;
#endif

layout(location = 0) in vec3 v_world_normal;
layout(location = 1) in vec2 v_uv;

// The premultiplied shaded colour; discards fragments with alpha below 1/255.
vec4 shade_fragment() {
  vec4 color = texture(sampler2D(color_texture, texture_sampler), v_uv);
  vec4 material = texture(sampler2D(material_texture, texture_sampler), v_uv);
#ifdef NORMAL_MAP
  vec3 s = texture(sampler2D(normal_map, normal_map_sampler), vec2(v_uv.x, 1.0 - v_uv.y)).rgb;
  vec3 n = normal_from_tangent_sample(v_world_normal, v_tangent, s);
#else
  vec3 n = normalize(v_world_normal);
#endif
  float alpha = color.a;
  if (alpha < 1.0 / 255.0) discard;
  vec3 base = normalize_opaque(color);
  vec3 p = reconstruct_world_position(gl_FragCoord.xy, gl_FragCoord.z, get_screen_size());
  return shade_surface_premultiplied(n, p, base, material.b, material.g, 1.0, alpha);
}
