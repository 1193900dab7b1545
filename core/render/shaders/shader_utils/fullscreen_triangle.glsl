// One triangle that covers the whole target: vertices 0, 1, 2.
#ifndef SHADER_UTILS_FULLSCREEN_TRIANGLE_GLSL
#define SHADER_UTILS_FULLSCREEN_TRIANGLE_GLSL

vec2 fullscreen_triangle_position(uint i) {
  return i == 0u ? vec2(-1.0, -1.0) : (i == 1u ? vec2(3.0, -1.0) : vec2(-1.0, 3.0));
}

vec2 fullscreen_triangle_uv_top_left(uint i) {
  return i == 0u ? vec2(0.0, 1.0) : (i == 1u ? vec2(2.0, 1.0) : vec2(0.0, -1.0));
}

#endif
