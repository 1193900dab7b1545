// The fragment program of the shape draw lists: anti-aliased fills with a
// black outline from each fragment's distance to its shape, hidden behind the
// scene's depth where the scene list asks for it.

#include "color.glsl"
#include "shape_common.glsl"
#include "signed_distance.glsl"

layout(location = 0) flat in vec4 v_endpoints;
layout(location = 1) flat in uint v_draw_id;
layout(location = 0) out vec4 out_color;

#ifdef SCENE_LIST
layout(location = 2) noperspective in float v_depth;
layout(set = 2, binding = 0) uniform texture2D depth_buffer;
layout(set = 2, binding = 1) uniform sampler linear_sampler;

float linear_depth(float depth) {
  float n = constants.near_plane;
  float f = constants.far_plane;
  return n * f / (n + depth * (f - n));
}
#endif

vec4 render_antialiased_outline(vec4 c, float distance, float outline_width) {
  float alpha = clamp(0.5 - distance, 0.0, 1.0);
  float outline = outline_width > 0.0 ? clamp(distance + outline_width + 0.5, 0.0, 1.0) : 0.0;
  return premul_overlay(c, vec4(0.0, 0.0, 0.0, outline)) * alpha;
}

void main() {
  vec2 p = gl_FragCoord.xy;
  if (outside_viewport(p)) discard;
  ParamsData prm = params_data[v_draw_id];
#ifdef SCENE_LIST
  if (prm.depth_test_bias >= 0.0) {
    vec2 at = prm.draw_mode == MODE_POINTS ? v_endpoints.xy : p;
    vec2 uv = (at - uniforms.viewport.viewport_origin) * uniforms.viewport.inverse_viewport_size;
    float scene = texture(sampler2D(depth_buffer, linear_sampler), uv).r;
    // Lines and points carry their depth apart from their positions, whose z
    // is kept inside the clip volume; filled triangles are clipped as the
    // scene is, so their own depth is the one.
    bool filled = prm.draw_mode == MODE_QUAD || prm.draw_mode == MODE_TRIANGLES;
    float depth = filled ? gl_FragCoord.z : v_depth;
    if (linear_depth(depth) - prm.depth_test_bias > linear_depth(scene)) discard;
  }
#endif
  vec4 c = unpack_rgba8(prm.color);
  if (prm.draw_mode == MODE_QUAD || prm.draw_mode == MODE_TRIANGLES) {
    out_color = c * uniforms.opacity_modulate;
    return;
  }
  float reach = float(prm.width) / 2.0 + float(prm.outline_width);
  float distance = prm.draw_mode == MODE_POINTS ? length(p - v_endpoints.xy) - reach
                                                : signed_distance_segment(p, v_endpoints.xy, v_endpoints.zw) - reach;
  out_color = render_antialiased_outline(c, distance, float(prm.outline_width)) * uniforms.opacity_modulate;
}
