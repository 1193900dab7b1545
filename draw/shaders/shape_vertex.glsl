// The vertex program of the shape draw lists: every record is one instance
// whose triangles are made here from the record and its points, so lines of
// any width, round points and outlines need no tessellation on the CPU.

#include "shape_common.glsl"

layout(location = 0) flat out vec4 v_endpoints;  // segment end pixels, or a point's centre twice
layout(location = 1) flat out uint v_draw_id;

const float TAU = 6.283185307179586;

vec3 get_vertex(ParamsData p, uint index) {
  if (p.draw_mode == MODE_CIRCLE) {
    float f = float(index % 128u) * TAU / 128.0;
    return vec3(sin(f), cos(f), 0.0);
  }
  // Unsigned arithmetic: the point before the first wraps to the last.
  if (p.draw_mode == MODE_LOOP) index = (index + p.vertex_count) % p.vertex_count;
#ifdef SCENE_LIST
  return vertex_data[p.base_vertex + index].xyz;
#else
  return vec3(vertex_data[p.base_vertex + index], 0.0);
#endif
}

struct Projected {
  vec4 clip;   // window clip space
  vec2 pixel;  // window pixels, origin top-left
};

// 0 no snap; 1 pixel centres (odd widths); 2 pixel corners (even widths).
Projected project(mat4 m, vec3 position, uint snap) {
  vec4 clip = apply_viewport(m * vec4(position, 1.0));
  vec2 ndc = clip.xy / clip.w;
  vec2 size = uniforms.viewport.window_size;
  vec2 pixel = vec2(ndc.x, -ndc.y) * size * 0.5 + size * 0.5;
#ifndef SCENE_LIST
  pixel += 0.5;
#endif
  if (snap == 1u) {
    pixel = roundEven(pixel - 0.5) + 0.5;
  } else if (snap == 2u) {
    pixel = roundEven(pixel + 0.5);
  }
  if (snap != 0u) clip.xy = pixel * uniforms.viewport.inverse_window_size * 2.0 - 1.0;
  return Projected(clip, pixel);
}

uint even_odd_snap(uint len, bool disabled) {
  if (disabled) return 0u;
  return len % 2u == 1u ? 1u : 2u;
}

vec4 apply_offset(vec2 pixel, vec4 base_clip) {
  vec2 q = pixel * uniforms.viewport.inverse_window_size * 2.0 - 1.0;
  q.y = -q.y;
  return vec4(q * base_clip.w, base_clip.z, base_clip.w);
}

// The corner offset of a joined line end at pixel `p` with the pixels before
// (`prev`) and after (`next`) it.
vec2 get_offset_continuous(vec2 p, vec2 prev, vec2 next, bool first, float w, float flip) {
  vec2 pv = normalize(prev - p);
  vec2 nv = normalize(next - p);
  float d = dot(pv, nv);
  if (d * d > 0.95) {
    // Nearly straight or folded back: a miter would reach too far.
    vec2 o = -vec2(pv.y, -pv.x) * w;
    if (first && d > 0.0) o = -o;
    o *= flip;
    if (d > 0.0) o -= pv * w;
    return o;
  }
  vec2 o = (pv + nv) * w / sqrt(1.0 - d * d);
  if (pv.x * nv.y - pv.y * nv.x < 0.0) o = -o;
  return o * flip;
}

const float FLIP[6] = float[6](1.0, -1.0, 1.0, -1.0, 1.0, -1.0);
const float STRETCH[6] = float[6](-1.0, -1.0, 1.0, 1.0, 1.0, -1.0);
const vec2 POINT_CORNERS[6] = vec2[6](vec2(-1.0, 1.0), vec2(-1.0, -1.0), vec2(1.0, 1.0), vec2(1.0, 1.0),
                                      vec2(-1.0, -1.0), vec2(1.0, -1.0));

void main() {
  uint draw_id = uint(gl_InstanceIndex);
  ParamsData p = params_data[draw_id];
  uint t = uint(gl_VertexIndex) / 3u;
  uint v = uint(gl_VertexIndex) % 3u;
  uint k = (t % 2u) * 3u + v;
  mat4 m = p.xform_projection;
  v_draw_id = draw_id;

  if (p.draw_mode == MODE_POINTS) {
    uint diameter = p.width + 2u * p.outline_width;
    Projected c = project(m, get_vertex(p, t / 2u), even_odd_snap(diameter, false));
    gl_Position = apply_offset(c.pixel + POINT_CORNERS[k] * (float(diameter) / 2.0 + 1.125), c.clip);
    v_endpoints = vec4(c.pixel, c.pixel);
    return;
  }
  if (p.draw_mode == MODE_QUAD) {
    Projected c = project(m, get_vertex(p, min(v * t + v, 3u)), 2u);
    gl_Position = vec4(c.clip.x, -c.clip.y, c.clip.z, c.clip.w);
    v_endpoints = vec4(0.0);
    return;
  }
  if (p.draw_mode == MODE_TRIANGLES) {
    Projected c = project(m, get_vertex(p, 3u * t + v), 0u);
    gl_Position = c.clip;
    v_endpoints = vec4(c.pixel, c.pixel);
    return;
  }

  // Line modes: segment s joins points i0 and i1.
  uint s = t / 2u;
  uint i0 = p.draw_mode == MODE_SEGMENTS ? 2u * s : s;
  uint i1 = i0 + 1u;
  uint total = p.width + 2u * p.outline_width;
  uint snap = even_odd_snap(total, p.draw_mode == MODE_CIRCLE || p.pixel_snap_enabled == 0u);
  Projected a = project(m, get_vertex(p, i0), snap);
  Projected b = project(m, get_vertex(p, i1), snap);
  bool closed = p.draw_mode == MODE_CIRCLE || p.draw_mode == MODE_LOOP;
  bool a_joined = closed || (p.draw_mode == MODE_STRIP && s > 0u);
  bool b_joined = closed || (p.draw_mode == MODE_STRIP && s + 2u < p.vertex_count);
  float w = float(total) / 2.0 + 1.125;
  bool base_is_first = (t % 2u == 0u) != (v == 2u);
  Projected base = base_is_first ? a : b;
  vec2 offset;
  if (!(base_is_first ? a_joined : b_joined)) {
    // A square cap: the segment's rectangle reaches w beyond both ends.
    vec2 dir = normalize(b.pixel - a.pixel);
    vec2 perp = vec2(-dir.y, dir.x);
    offset = perp * FLIP[k] * w + dir * STRETCH[k] * w;
  } else if (base_is_first) {
    Projected before = project(m, get_vertex(p, i0 - 1u), snap);
    offset = get_offset_continuous(a.pixel, b.pixel, before.pixel, true, w, FLIP[k]);
  } else {
    Projected after = project(m, get_vertex(p, i1 + 1u), snap);
    offset = get_offset_continuous(b.pixel, after.pixel, a.pixel, false, w, FLIP[k]);
  }
  gl_Position = apply_offset(base.pixel + offset, base.clip);
  v_endpoints = vec4(a.pixel, b.pixel);
}
