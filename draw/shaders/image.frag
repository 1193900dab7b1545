#version 450
#extension GL_GOOGLE_include_directive : require
// The image draw list's fragment program: the entry's texture tinted by its
// colour.
#include "image_common.glsl"

layout(set = 2, binding = 0) uniform texture2D image_texture;
layout(set = 2, binding = 1) uniform sampler image_sampler;

layout(location = 0) in vec2 v_uv;
layout(location = 1) flat in uint v_draw_id;
layout(location = 0) out vec4 out_color;

void main() {
  if (outside_viewport(gl_FragCoord.xy)) discard;
  vec4 texel = texture(sampler2D(image_texture, image_sampler), v_uv);
  out_color = texel * unpack_rgba8(params_data[v_draw_id].color) * uniforms.opacity_modulate;
}
