// The surface overlays, each laid over the running colour: selection stripes
// and tint, symmetry lines and the flash colour. Needs the frame data and the
// surface data (`overlay`).
#ifndef UTILS_SURFACE_OVERLAY_GLSL
#define UTILS_SURFACE_OVERLAY_GLSL

#include "../core/frame.glsl"
#include "../shader_utils/color.glsl"
#include "../shader_utils/math.glsl"
#include "../shader_utils/signed_distance.glsl"

const uint OVERLAY_SELECTION_ACTIVE = 1u;
const uint OVERLAY_SELECTION = 2u;
const uint OVERLAY_SYMMETRY = 4u;

// Diagonal grey stripes over the unselected triangles (state 1).
vec4 render_selection_overlay(vec4 color, uint state, vec2 window_pixel) {
  if ((frame_data.viewport.overlays & OVERLAY_SELECTION) == 0u || state != 1u) return color;
  float s = fract((window_pixel.x + window_pixel.y) / 20.0 * frame_data.display_scale);
  vec4 stripe = s > 0.5 ? vec4(0.3, 0.3, 0.3, 1.0) * 0.5 : vec4(0.7, 0.7, 0.7, 1.0) * 0.5;
  return premul_overlay(color, stripe);
}

// A blue tint over the selected triangles (state 0) while a selection is
// active.
vec4 render_selection_active_overlay(vec4 color, uint state) {
  if ((frame_data.viewport.overlays & OVERLAY_SELECTION_ACTIVE) == 0u || state != 0u) return color;
  return premul_overlay(color, vec4(0.3, 0.6, 1.0, 1.0) * 0.6);
}

vec4 get_symm_color(uint axis) {
  if (axis == 0u) return unpack_rgba8(frame_data.viewport.symm_color_x);
  if (axis == 1u) return unpack_rgba8(frame_data.viewport.symm_color_y);
  if (axis == 2u) return unpack_rgba8(frame_data.viewport.symm_color_z);
  return vec4(0.5, 0.5, 0.5, 1.0);
}

// The mirror planes of the enabled axes as anti-aliased lines where the
// surface crosses them (2 pixels wide, 4 for the hovered axis), laid over
// `color`. `position` is the fragment's position before the symmetry
// transform.
vec4 render_symmetry_lines(vec4 color, vec3 position) {
  vec4 local = overlay.symm_transform * vec4(position, 1.0);
  vec3 p = local.xyz / local.w;
  uint hovered = overlay.hovered_axis & 0xFFu;
  for (uint axis = 0u; axis < 3u; ++axis) {
    if (((overlay.hovered_axis >> (8u * (axis + 1u))) & 0xFFu) == 0u) continue;
    float c = p[axis];
    float w = axis == hovered ? 4.0 : 2.0;
    float alpha = render_antialiased(abs(c) / ewidth(c) - w * frame_data.display_scale);
    color = premul_overlay(color, get_symm_color(axis) * alpha);
  }
  return color;
}

vec4 render_color_modulate_overlay(vec4 color) { return premul_overlay(color, unpack_rgba8(overlay.color_modulate)); }

// The overlays of a triangle in `state` at `window_pixel`, in their order,
// from transparent black; the symmetry lines (at `position`) only when
// `symmetry_lines` is set and the panel shows them.
vec4 render_surface_overlays(uint state, vec2 window_pixel, bool symmetry_lines, vec3 position) {
  vec4 color = vec4(0.0);
  color = render_selection_overlay(color, state, window_pixel);
  color = render_selection_active_overlay(color, state);
  if (symmetry_lines && (frame_data.viewport.overlays & OVERLAY_SYMMETRY) != 0u) {
    color = render_symmetry_lines(color, position);
  }
  return render_color_modulate_overlay(color);
}

#endif
