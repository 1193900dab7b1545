// The records of an image draw list (set 1).

#include "viewport_definition.glsl"

// 80 bytes: see ImageParams in draw/image_draw_list.hpp.
struct ImageParams {
  mat4 transform;
  uint color;
  uint _pad0;
  uint _pad1;
  uint _pad2;
};

layout(std430, set = 1, binding = 0) readonly buffer ParamsBuffer { ImageParams params_data[]; };
