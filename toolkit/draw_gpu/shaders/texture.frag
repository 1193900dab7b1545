#version 450
#extension GL_GOOGLE_include_directive : require
// Composites a texture over its placeholder's box: the texel under each pixel
// (no filtering), or for a glyph placeholder the primary colour times the
// texel's red channel; times opacity and clip coverage.
#include "interface_common.glsl"

layout(set = 2, binding = 0) uniform texture2D composite_texture;
layout(set = 2, binding = 1) uniform sampler composite_sampler;

layout(location = 0) flat in uint v_shape;
layout(location = 0) out vec4 out_color;

void main() {
  if (outside_viewport(gl_FragCoord.xy)) discard;
  Shape s = shapes[v_shape];
  vec2 local = gl_FragCoord.xy - vec2(unpack_signed(s.geom_x));
  vec2 uv = local / vec2(unpack_signed(s.geom_y));
  ivec2 size = textureSize(sampler2D(composite_texture, composite_sampler), 0);
  ivec2 texel = clamp(ivec2(uv * vec2(size)), ivec2(0), size - 1);
  vec4 color = texelFetch(sampler2D(composite_texture, composite_sampler), texel, 0);
  if (shape_type(s) == 3u) color = unpackUnorm4x8(s.color_primary) * color.r;
  color *= float(byte_of(s.opacity, 0u)) / 255.0;
  out_color = color * clip_coverage(s, gl_FragCoord.xy);
}
