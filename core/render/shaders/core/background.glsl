// The panel background behind the surfaces.
#ifndef CORE_BACKGROUND_GLSL
#define CORE_BACKGROUND_GLSL

#include "../core/frame.glsl"
#include "../environment/environment.glsl"
#include "../shader_utils/tonemap.glsl"

vec3 get_background_color(vec3 view_dir) {
  uint mode = frame_data.viewport.background_mode;
  if (mode == 2u) {
    vec3 c = sample_environment_bicubic(view_dir) * frame_data.viewport.environment_intensity;
    return linear_to_srgb(aces_fitted(c));
  }
  if (mode == 1u) return frame_data.viewport.background_color;
  return frame_data.viewport.theme_background_color;
}

#endif
