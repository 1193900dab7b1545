// The panel framebuffer's depth (set 1) and the fade of overlays that lie
// behind the rendered surface.
#ifndef UTILS_DEPTH_BUFFER_GLSL
#define UTILS_DEPTH_BUFFER_GLSL

#include "../core/frame.glsl"
#include "../shader_utils/math.glsl"

layout(set = 1, binding = 0) uniform texture2D depth_texture;
layout(set = 1, binding = 1) uniform sampler depth_sampler;

// 1 when a fragment at `fragment_depth` is not behind the framebuffer's
// surface at panel position `panel_uv` (0 .. 1), fading to 0 at `bias`
// linear units behind it.
float depth_fade(vec2 panel_uv, float fragment_depth, float bias) {
  ivec2 size = textureSize(sampler2D(depth_texture, depth_sampler), 0);
  ivec2 texel = clamp(ivec2(panel_uv * frame_data.size.xy), ivec2(0), size - 1);
  float scene = texelFetch(sampler2D(depth_texture, depth_sampler), texel, 0).r;
  return linearstep(-bias, 0.0, linearize_depth(scene) - linearize_depth(fragment_depth));
}

#endif
