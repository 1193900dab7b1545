#version 450
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_samplerless_texture_functions : require
// Coverage and colour of one shape at a pixel; premultiplied output.
#include "interface_common.glsl"

// Coverage atlases: the text atlas and the three icon atlases (red channel).
layout(set = 2, binding = 0) uniform texture2D text_atlas;
layout(set = 2, binding = 1) uniform texture2D icon_atlas_0;
layout(set = 2, binding = 2) uniform texture2D icon_atlas_1;
layout(set = 2, binding = 3) uniform texture2D icon_atlas_2;

layout(location = 0) flat in uint v_shape;
layout(location = 0) out vec4 out_color;

float atlas_texel(uint index, ivec2 texel) {
  ivec2 size;
  if (index == 0u) size = textureSize(text_atlas, 0);
  else if (index == 1u) size = textureSize(icon_atlas_0, 0);
  else if (index == 2u) size = textureSize(icon_atlas_1, 0);
  else size = textureSize(icon_atlas_2, 0);
  if (texel.x < 0 || texel.y < 0 || texel.x >= size.x || texel.y >= size.y) return 0.0;
  if (index == 0u) return texelFetch(text_atlas, texel, 0).r;
  if (index == 1u) return texelFetch(icon_atlas_0, texel, 0).r;
  if (index == 2u) return texelFetch(icon_atlas_1, texel, 0).r;
  return texelFetch(icon_atlas_2, texel, 0).r;
}

// Fill with a border of `border_width` pixels inside distance `d`'s edge.
vec4 filled_with_border(Shape s, float d, float border_width) {
  vec4 fill = unpackUnorm4x8(s.color_primary);
  vec4 border = unpackUnorm4x8(s.color_secondary);
  float a = clamp((d - 0.5) / -1.0, 0.0, 1.0);
  float b = border_width > 0.0 ? clamp((d + border_width + 0.5) / 1.0, 0.0, 1.0) : 0.0;
  return over(fill, border * b) * a;
}

void main() {
  if (outside_viewport(gl_FragCoord.xy)) discard;
  Shape s = shapes[v_shape];
  vec2 p = gl_FragCoord.xy - viewport.viewport_origin;
  vec2 pos = vec2(unpack_signed(s.geom_x));
  vec2 size = vec2(unpack_signed(s.geom_y));
  uint type = shape_type(s);
  vec4 color = vec4(0.0);
  if (type == 0u) {
    vec2 half_size = size / 2.0;
    float radius = float(byte_of(s.style_geom, 0u));
    float d = rounded_box_distance(p - (pos + half_size), half_size, radius);
    color = filled_with_border(s, d, float(byte_of(s.style_geom, 1u)));
    float shadow = float(byte_of(s.style_geom, 2u));
    if (shadow > 0.0) {
      float offset = float(byte_of(s.style_geom, 3u));
      float ds = rounded_box_distance(p - (pos + half_size + vec2(0.0, offset)), half_size, radius);
      float shadow_alpha = (1.0 - smoothstep(-shadow, 1.5 * shadow, ds)) * 0.15;
      color = over(vec4(0.0, 0.0, 0.0, shadow_alpha), color);
    }
  } else if (type == 1u) {
    vec2 a;
    vec2 b;
    line_points(s, a, b);
    vec2 ab = b - a;
    float len2 = dot(ab, ab);
    float t = len2 > 0.0 ? clamp(dot(p - a, ab) / len2, 0.0, 1.0) : 0.0;
    float d = length(p - (a + ab * t)) - float(byte_of(s.style_geom, 0u)) / 2.0;
    color = unpackUnorm4x8(s.color_primary) * clamp((d - 0.5) / -1.0, 0.0, 1.0);
  } else if (type == 2u) {
    vec2 centre = pos + size / 2.0;
    float d = length(p - centre) - size.x / 2.0;
    color = filled_with_border(s, d, float(byte_of(s.style_geom, 1u)));
  } else if (type == 3u) {
    uint atlas = s.style_extra_type & 0xFFu;
    if (atlas > 3u) discard;
    ivec2 texel = ivec2(floor(p)) - unpack_signed(s.geom_x) + unpack_signed(s.glyph_uv);
    color = unpackUnorm4x8(s.color_primary) * atlas_texel(atlas, texel);
  } else {
    discard;
  }
  color *= float(byte_of(s.opacity, 0u)) / 255.0;
  color *= clip_coverage(s, gl_FragCoord.xy);
  if (all(lessThan(color, vec4(0.0001)))) discard;
  out_color = color;
}
