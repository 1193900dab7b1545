// The vertex program of the shape draw lists: every record is one instance
// whose triangles are made here from the record and its points, so lines of
// any width, round points and outlines need no tessellation on the CPU.

#include "shape_common.glsl"

layout(location = 0) flat out vec4 v_endpoints;  // segment end pixels, or a point's centre twice
layout(location = 1) flat out uint v_draw_id;
#ifdef SCENE_LIST
// The depth the camera's projection gives (clip z / w), interpolated across
// the screen as the rasteriser interpolates depth but never clipped: lines
// and points keep their positions' z inside the clip volume (`kept_z`), so
// the scene's near and far planes, which hug the scene's bounds, never cut
// an overlay that reaches beyond them, and the depth test reads this instead.
layout(location = 2) noperspective out float v_depth;
#endif

const float TAU = 6.283185307179586;

// A position outside the clip volume: every vertex of a shape (or of one of
// its segments) that draws nothing goes here, so its triangles are culled.
const vec4 CULLED = vec4(0.0, 0.0, -1.0, 1.0);

// Line ends and points are placed in pixels, after dividing by w, which
// means nothing for a point behind the camera (w < 0 mirrors it through the
// centre of the view). So segments are first cut to a frame GUARD viewport
// half-sizes around the view's centre, in clip space: |x| <= GUARD w and
// |y| <= GUARD w. Its four planes keep every end in front of the camera (they
// imply w >= 0), the ends they cut lie off-screen, where their caps never
// show, and pixel positions stay small enough for the fragments' distances.
const float GUARD = 4.0;

// The signed distances of clip position `c` to the four planes of the frame
// (positive inside).
vec4 guard_distances(vec4 c) {
  return vec4(GUARD * c.w - c.x, GUARD * c.w + c.x, GUARD * c.w - c.y, GUARD * c.w + c.y);
}

// Strictly inside the frame (so also strictly in front of the camera).
bool inside_guard(vec4 c) { return all(greaterThan(guard_distances(c), vec4(0.0))); }

// The part of the segment from model point `a` to `b` inside the frame, as
// fractions (from, to) along it; from >= to when no part is. The transform
// is linear in homogeneous coordinates, so a fraction of the clip positions
// is the same fraction of the model points.
vec2 guarded_span(mat4 m, vec3 a, vec3 b) {
  vec4 da = guard_distances(m * vec4(a, 1.0));
  vec4 db = guard_distances(m * vec4(b, 1.0));
  vec2 span = vec2(0.0, 1.0);
  for (int i = 0; i < 4; ++i) {
    if (da[i] < 0.0 && db[i] < 0.0) return vec2(1.0, 0.0);
    if (da[i] < 0.0) {
      span.x = max(span.x, da[i] / (da[i] - db[i]));
    } else if (db[i] < 0.0) {
      span.y = min(span.y, da[i] / (da[i] - db[i]));
    }
  }
  return span;
}

// A clip z inside the clip volume (0 <= z <= w), whatever the depth.
float kept_z(vec4 clip) { return clamp(clip.z, 0.0, clip.w); }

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
  return vec4(q * base_clip.w, kept_z(base_clip), base_clip.w);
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

void set_depth(vec4 clip) {
#ifdef SCENE_LIST
  v_depth = clip.z / clip.w;
#endif
}

void main() {
  uint draw_id = uint(gl_InstanceIndex);
  ParamsData p = params_data[draw_id];
  uint t = uint(gl_VertexIndex) / 3u;
  uint v = uint(gl_VertexIndex) % 3u;
  uint k = (t % 2u) * 3u + v;
  mat4 m = p.xform_projection;
  v_draw_id = draw_id;
  v_endpoints = vec4(0.0);
  set_depth(vec4(0.0, 0.0, 0.0, 1.0));

  if (p.draw_mode == MODE_POINTS) {
    vec3 centre = get_vertex(p, t / 2u);
    if (!inside_guard(m * vec4(centre, 1.0))) {
      gl_Position = CULLED;
      return;
    }
    uint diameter = p.width + 2u * p.outline_width;
    Projected c = project(m, centre, even_odd_snap(diameter, false));
    gl_Position = apply_offset(c.pixel + POINT_CORNERS[k] * (float(diameter) / 2.0 + 1.125), c.clip);
    v_endpoints = vec4(c.pixel, c.pixel);
    set_depth(c.clip);
    return;
  }
  if (p.draw_mode == MODE_QUAD) {
    Projected c = project(m, get_vertex(p, min(v * t + v, 3u)), 2u);
    gl_Position = vec4(c.clip.x, -c.clip.y, c.clip.z, c.clip.w);
    return;
  }
  if (p.draw_mode == MODE_TRIANGLES) {
    // True clip positions: the rasteriser clips triangles itself.
    Projected c = project(m, get_vertex(p, 3u * t + v), 0u);
    gl_Position = c.clip;
    v_endpoints = vec4(c.pixel, c.pixel);
    return;
  }

  // Line modes: segment s joins points i0 and i1, cut to the guard frame.
  uint s = t / 2u;
  uint i0 = p.draw_mode == MODE_SEGMENTS ? 2u * s : s;
  uint i1 = i0 + 1u;
  vec3 p0 = get_vertex(p, i0);
  vec3 p1 = get_vertex(p, i1);
  vec2 span = guarded_span(m, p0, p1);
  if (span.x >= span.y) {
    gl_Position = CULLED;
    return;
  }
  uint total = p.width + 2u * p.outline_width;
  uint snap = even_odd_snap(total, p.draw_mode == MODE_CIRCLE || p.pixel_snap_enabled == 0u);
  // An uncut end keeps its exact point (a fraction of 1 may round).
  Projected a = project(m, span.x > 0.0 ? mix(p0, p1, span.x) : p0, snap);
  Projected b = project(m, span.y < 1.0 ? mix(p0, p1, span.y) : p1, snap);
  bool closed = p.draw_mode == MODE_CIRCLE || p.draw_mode == MODE_LOOP;
  // An end is joined to its neighbour's segment only where both lie in the
  // frame; a cut end, or one whose neighbour lies beyond it, is capped (the
  // fragments are shaded by each segment's own capsule, so a cap and a join
  // look the same; they differ only in the triangles that cover them).
  bool a_joined = (closed || (p.draw_mode == MODE_STRIP && s > 0u)) && span.x == 0.0;
  bool b_joined = (closed || (p.draw_mode == MODE_STRIP && s + 2u < p.vertex_count)) && span.y == 1.0;
  float w = float(total) / 2.0 + 1.125;
  bool base_is_first = (t % 2u == 0u) != (v == 2u);
  Projected base = base_is_first ? a : b;
  vec3 neighbour = vec3(0.0);
  if (base_is_first ? a_joined : b_joined) {
    neighbour = get_vertex(p, base_is_first ? i0 - 1u : i1 + 1u);
    if (!inside_guard(m * vec4(neighbour, 1.0))) {
      if (base_is_first) a_joined = false;
      else b_joined = false;
    }
  }
  vec2 offset;
  if (!(base_is_first ? a_joined : b_joined)) {
    // A square cap: the segment's rectangle reaches w beyond both ends. A
    // segment seen end-on is a point: any direction will do.
    vec2 along = b.pixel - a.pixel;
    vec2 dir = dot(along, along) > 0.0 ? normalize(along) : vec2(1.0, 0.0);
    vec2 perp = vec2(-dir.y, dir.x);
    offset = perp * FLIP[k] * w + dir * STRETCH[k] * w;
  } else if (base_is_first) {
    Projected before = project(m, neighbour, snap);
    offset = get_offset_continuous(a.pixel, b.pixel, before.pixel, true, w, FLIP[k]);
  } else {
    Projected after = project(m, neighbour, snap);
    offset = get_offset_continuous(b.pixel, after.pixel, a.pixel, false, w, FLIP[k]);
  }
  gl_Position = apply_offset(base.pixel + offset, base.clip);
  v_endpoints = vec4(a.pixel, b.pixel);
  set_depth(base.clip);
}
