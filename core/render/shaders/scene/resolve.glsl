// The deferred resolve: one full-screen triangle that shades every pixel the
// g-buffer pass covered and lays it over the panel background.

#include "../core/background.glsl"
#include "../core/frame.glsl"
#include "../shader_utils/color.glsl"
#include "../shader_utils/fullscreen_triangle.glsl"
#include "../shader_utils/packing.glsl"
#include "../utils/surface_geom.glsl"
#include "../utils/surface_shading.glsl"

#ifdef VERTEX_STAGE

void main() { gl_Position = vec4(fullscreen_triangle_position(uint(gl_VertexIndex)), 0.0, 1.0); }

#else

layout(set = 1, binding = 0) uniform texture2D gbuffer_normal;
layout(set = 1, binding = 1) uniform utexture2D gbuffer_color_alpha;
layout(set = 1, binding = 2) uniform utexture2D gbuffer_metal_roughness_bump;
layout(set = 1, binding = 3) uniform sampler gbuffer_sampler;
layout(set = 3, binding = 0) uniform texture2D depth_texture;
layout(set = 3, binding = 1) uniform sampler depth_sampler;

layout(location = 0) out vec4 out_color;

const float BUMP_STRENGTH = 0.8;

void main() {
  ivec2 p = ivec2(gl_FragCoord.xy);
  vec2 pixel = vec2(p);
  vec2 size = vec2(textureSize(sampler2D(depth_texture, depth_sampler), 0));
  float depth = texelFetch(sampler2D(depth_texture, depth_sampler), p, 0).r;
  uvec4 mrb = texelFetch(usampler2D(gbuffer_metal_roughness_bump, gbuffer_sampler), p, 0);

  // Screen-space slopes for the bump, taken by every pixel before any branch
  // (derivatives need the whole quad).
  vec3 world_position = reconstruct_world_position(pixel, depth, size);
  float h = float(mrb.z) / 255.0;
  float dh_dx = dFdx(h);
  float dh_dy = dFdy(h);
  vec3 dp_dx = dFdx(world_position);
  vec3 dp_dy = dFdy(world_position);

  vec2 ndc = vec2(pixel.x / size.x * 2.0 - 1.0, 1.0 - pixel.y / size.y * 2.0);
  vec3 view_dir = normalize(clip_to_world_position(vec4(ndc, 0.5, 1.0)) - get_camera_position());
  vec3 background = get_background_color(view_dir);
  if (depth <= 0.0) {
    out_color = vec4(background, 1.0);
    return;
  }

  vec3 n = view_to_world_normal(
      decode_octahedral_normal(texelFetch(sampler2D(gbuffer_normal, gbuffer_sampler), p, 0).xy));
  vec4 color = vec4(texelFetch(usampler2D(gbuffer_color_alpha, gbuffer_sampler), p, 0)) / 65535.0;
  vec3 base = normalize_opaque(color);
  float metalness = float(mrb.x) / 255.0;
  float roughness = float(mrb.y) / 255.0;
  if (mrb.z > 0u) {
    vec3 t = normalize(dp_dx);
    vec3 b = normalize(dp_dy);
    n = normalize(n - BUMP_STRENGTH * (dh_dx * t + dh_dy * b));
  }
  vec4 shaded = shade_surface_premultiplied(n, world_position, base, metalness, roughness, 1.0, color.a);
  out_color = premul_overlay(vec4(background, 1.0), shaded);
}

#endif
