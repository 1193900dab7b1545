// Distances in pixels for anti-aliased shapes. Shared with the renderer's
// overlay programs.
#ifndef DRAW_SIGNED_DISTANCE_GLSL
#define DRAW_SIGNED_DISTANCE_GLSL

// Distance from `p` to the segment a-b (to `a` when the segment has no length).
float signed_distance_segment(vec2 p, vec2 a, vec2 b) {
  vec2 pa = p - a;
  vec2 ba = b - a;
  float len2 = dot(ba, ba);
  float h = len2 > 0.0 ? clamp(dot(pa, ba) / len2, 0.0, 1.0) : 0.0;
  return length(pa - ba * h);
}

#endif
