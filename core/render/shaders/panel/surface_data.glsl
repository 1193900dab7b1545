// A surface's per-triangle display states and overlay uniform
// (`OverlayData`) at set SURFACE_DATA_SET.
#ifndef PANEL_SURFACE_DATA_GLSL
#define PANEL_SURFACE_DATA_GLSL

layout(set = SURFACE_DATA_SET, binding = 0, std430) readonly buffer TriangleStates { uint triangle_states[]; };
layout(set = SURFACE_DATA_SET, binding = 1, std140) uniform OverlayData {
  mat4 symm_transform;  // world (or UV plane) to the symmetry's local frame
  uint color_modulate;  // RGBA8 laid over the surface
  uint hovered_axis;    // byte 0 hovered axis, bytes 1 .. 3 axis x, y, z enabled
  float uv_aspect_ratio;
  uint _padding;
} overlay;

// A UV coordinate on the UV panel's plane: the unit square centred on the
// origin, stretched by the texture's aspect.
vec3 uv_plane_position(vec2 uv, float aspect) { return vec3(uv.x - 0.5, (uv.y - 0.5) * aspect, 0.0); }

#endif
