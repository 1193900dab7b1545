// The panel's frame data (set 0, binding 0) and what the scene programs
// derive from it. The block's layout is `FrameData` of frame_data.hpp.
#ifndef CORE_FRAME_GLSL
#define CORE_FRAME_GLSL

struct ViewportSettings {
  vec3 background_color;
  uint shading_mode;  // 0 flat, 1 simple light, otherwise image-based
  vec3 theme_background_color;
  uint background_mode;  // 1 custom colour, 2 environment, otherwise the theme's colour
  float light_intensity;
  float ambient_intensity;
  float specular;
  float roughness;
  uint light_anchor;  // 0 anchored to the camera
  float environment_intensity;
  float wireframe_value;
  float wireframe_opacity;
  float uv_padding_opacity;
  uint overlays;  // 1 selection active, 2 selection overlay, 4 symmetry overlay
  uint symm_color_x;
  uint symm_color_y;
  uint symm_color_z;
};

layout(set = 0, binding = 0, std140) uniform FrameData {
  mat4 view_proj;
  mat4 inv_view_proj;
  mat4 view;
  mat4 inv_view;
  vec4 size;  // render width, height, their inverses
  vec3 camera_position;
  float near;
  float far;
  float display_scale;
  ViewportSettings viewport;
} frame_data;

vec4 world_to_clip_position(vec3 p) { return frame_data.view_proj * vec4(p, 1.0); }
vec3 world_to_view_normal(vec3 n) { return normalize((frame_data.view * vec4(n, 0.0)).xyz); }
vec3 view_to_world_normal(vec3 n) { return normalize((frame_data.inv_view * vec4(n, 0.0)).xyz); }

vec3 clip_to_world_position(vec4 c) {
  vec4 p = frame_data.inv_view_proj * c;
  return p.xyz / p.w;
}

vec3 get_camera_position() { return frame_data.camera_position; }
vec2 get_screen_size() { return frame_data.size.xy; }

// Distance from the camera of a reversed depth value (1 near, 0 far).
float linearize_depth(float d) {
  return frame_data.near * frame_data.far / (frame_data.near + d * (frame_data.far - frame_data.near));
}

#endif
