// Wire segments drawn as anti-aliased lines one display pixel wide, two
// triangles per segment (vertex i: segment i / 6): the 3D wireframe
// (WIRE_3D, faded behind the rendered scene), the UV wireframe (WIRE_UV) and
// the UV padding outline (WIRE_PADDING).

#include "../core/frame.glsl"

#ifdef WIRE_3D
#define WIRE_SET 2
#define CUSTOM_DRAW_SET 3
#else
#define WIRE_SET 1
#define CUSTOM_DRAW_SET 2
#define SURFACE_DATA_SET 3
#include "surface_data.glsl"
#endif
#include "custom_draw.glsl"

#ifdef VERTEX_STAGE

#include "storage_vertex.glsl"

#ifdef WIRE_PADDING
layout(set = WIRE_SET, binding = 0, std430) readonly buffer PaddingUvs { vec2 padding_uvs[]; };
#else
layout(set = WIRE_SET, binding = 0, std430) readonly buffer VertexData { StorageVertex vertex_data[]; };
layout(set = WIRE_SET, binding = 1, std430) readonly buffer WireIndices { uint wire_indices[]; };
#endif

layout(location = 0) flat out vec4 v_endpoints;
layout(location = 1) flat out float v_width;

const float FLIP[6] = float[6](1.0, -1.0, 1.0, -1.0, 1.0, -1.0);
const float STRETCH[6] = float[6](-1.0, -1.0, 1.0, 1.0, 1.0, -1.0);

vec3 segment_end(uint i) {
#ifdef WIRE_PADDING
  return uv_plane_position(padding_uvs[i], overlay.uv_aspect_ratio);
#else
  StorageVertex v = vertex_data[wire_indices[i]];
#ifdef WIRE_3D
  return vec3(v.position_x, v.position_y, v.position_z);
#else
  return uv_plane_position(vec2(v.uv_x, v.uv_y), overlay.uv_aspect_ratio);
#endif
#endif
}

void main() {
  uint i = uint(gl_VertexIndex);
  uint t = i / 3u;
  uint v = i % 3u;
  uint k = (t % 2u) * 3u + v;
  uint segment = t / 2u;
  WindowPoint a = project_to_window(frame_data.view_proj * vec4(segment_end(segment * 2u), 1.0));
  WindowPoint b = project_to_window(frame_data.view_proj * vec4(segment_end(segment * 2u + 1u), 1.0));
  float width = floor(1.0 * frame_data.display_scale);
  // A square cap at both ends: the rectangle reaches w beyond them.
  float w = width / 2.0 + 1.125;
  bool base_is_first = (t % 2u == 0u) != (v == 2u);
  WindowPoint base = base_is_first ? a : b;
  vec2 dir = normalize(b.pixel - a.pixel);
  vec2 perp = vec2(-dir.y, dir.x);
  vec2 corner = base.pixel + perp * FLIP[k] * w + dir * STRETCH[k] * w;
  gl_Position = vec4(window_pixel_to_clip(custom_draw.viewport, corner) * base.clip.w, base.clip.z, base.clip.w);
  v_endpoints = vec4(a.pixel, b.pixel);
  v_width = width;
}

#else

#include "../shader_utils/signed_distance.glsl"
#ifdef WIRE_3D
#include "../utils/depth_buffer.glsl"
#endif

layout(location = 0) flat in vec4 v_endpoints;
layout(location = 1) flat in float v_width;
layout(location = 0) out vec4 out_color;

void main() {
  vec2 p = gl_FragCoord.xy;
  if (outside_viewport(p)) discard;
#ifdef WIRE_3D
  float fade = depth_fade(window_pixel_to_uv_with_data(custom_draw.viewport, p), gl_FragCoord.z, 0.025);
  if (fade <= 0.0001) discard;
#else
  float fade = 1.0;
#endif
  float alpha = render_antialiased(signed_distance_segment(p, v_endpoints.xy, v_endpoints.zw) - v_width / 2.0);
#ifdef WIRE_PADDING
  vec4 color = vec4(0.8, 0.2, 0.2, 1.0) * frame_data.viewport.uv_padding_opacity;
#else
  float g = frame_data.viewport.wireframe_value;
  vec4 color = vec4(g, g, g, 1.0) * frame_data.viewport.wireframe_opacity;
#endif
  out_color = color * alpha * custom_draw.opacity_modulate * fade;
}

#endif
