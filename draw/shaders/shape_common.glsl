// The records and points of a shape draw list (set 1) and, for the scene
// list, the near and far planes of its depth test. Define SCENE_LIST before
// including for the scene list (3-D points, depth test), leave it undefined
// for the viewport list (2-D points in logical units).

#include "viewport_definition.glsl"

// 112 bytes: see ParamsData in draw/shape_draw_list.hpp.
struct ParamsData {
  mat4 xform_projection;
  uint color;
  uint base_vertex;
  uint vertex_count;
  uint draw_mode;
  uint width;
  uint outline_width;
  float depth_test_bias;
  uint _padding;
  uint pixel_snap_enabled;
  uint _pad1;
  uint _pad2;
  uint _pad3;
};

layout(std430, set = 1, binding = 0) readonly buffer ParamsBuffer { ParamsData params_data[]; };
#ifdef SCENE_LIST
// A vec3 array has a stride of 16 bytes: the fourth float is not read.
layout(std430, set = 1, binding = 1) readonly buffer VertexBuffer { vec4 vertex_data[]; };
layout(set = 1, binding = 2) uniform ProjectConstants {
  float near_plane;
  float far_plane;
} constants;
#else
layout(std430, set = 1, binding = 1) readonly buffer VertexBuffer { vec2 vertex_data[]; };
#endif

const uint MODE_CIRCLE = 0u;
const uint MODE_STRIP = 1u;
const uint MODE_LOOP = 2u;
const uint MODE_SEGMENTS = 3u;
const uint MODE_POINTS = 4u;
const uint MODE_QUAD = 5u;
const uint MODE_TRIANGLES = 6u;
