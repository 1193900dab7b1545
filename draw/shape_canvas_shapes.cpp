/*
 * Turns scene and viewport shapes into the records and points that a shape list gathers for
 * drawing. Each builder checks the list's kind, picks a model matrix, draw mode and point and
 * triangle counts, and passes them to `append`, which adds one record and the shape's points. The
 * view must be set before building, because its transform and display scale are baked into the
 * record at that moment; a later view change leaves shapes already added as they were.
 */
#include "draw/shape_canvas_shapes.hpp"

#include <cmath>
#include <string>
#include <vector>

#include "toolkit/core/fatal.hpp"

namespace draw {

using mathlib::Mat4;
using mathlib::Vec2;
using mathlib::Vec3;

namespace {

// The circle's 128 points are made by the program; the record still counts
// the 1536 vertices of its 512 triangles.
constexpr std::uint32_t kCircleVertices = 1536;
// Four triangles for each of the 128 points, and 1536 / 3 = 512.
constexpr std::uint32_t kCircleTriangles = 512;

// Scale x and y by (sx, sy), then move by (x, y).
Mat4 place(float x, float y, float sx, float sy) {
  // For a rectangle at (10, 20) of size 100 x 50, the unit corner (1, 1) lands on (110, 70).
  Mat4 m;
  m.cols[0] = {sx, 0.0f, 0.0f, 0.0f};
  m.cols[1] = {0.0f, sy, 0.0f, 0.0f};
  m.cols[3] = {x, y, 0.0f, 1.0f};
  return m;
}

std::vector<float> flat(std::span<const Vec2> points) {
  std::vector<float> out;
  out.reserve(points.size() * 2);
  for (Vec2 p : points) {
    out.push_back(p.x);
    out.push_back(p.y);
  }
  return out;
}

// Pads each point to four floats, the 16-byte stride a three-component vector has in a storage
// array; three packed floats would shift all points after the first.
std::vector<float> flat(std::span<const Vec3> points) {
  std::vector<float> out;
  out.reserve(points.size() * 4);
  for (Vec3 p : points) {
    out.push_back(p.x);
    out.push_back(p.y);
    out.push_back(p.z);
    out.push_back(0.0f);
  }
  return out;
}

// Corners in order around the edge, so that a loop through them draws the four sides and no
// diagonal.
const float kUnitSquare[] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};

std::uint32_t count_of(std::size_t n) { return static_cast<std::uint32_t>(n); }

}  // namespace

CircleFrame circle_frame(Vec3 n) {
  // Close to world up the cross product below shrinks towards zero and gives no reliable
  // direction, so fixed axes are used. The absolute value covers normals pointing down as well.
  if (std::fabs(n.y) > 0.9999f) return {{1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
  // For n = (0, 0, 1) this gives t = (-1, 0, 0) and then b = (0, -1, 0): both lie in the circle's
  // plane, at right angles to each other.
  const Vec3 t = mathlib::normalize_or_zero(mathlib::cross(n, {0.0f, 1.0f, 0.0f}));
  return {t, mathlib::normalize_or_zero(mathlib::cross(n, t))};
}

// Keeps the two kinds apart because their points differ in size, two floats in a viewport list and
// four in a scene list; mixing them in one array would break the point indices.
void ShapeDrawList::expect(ShapeListKind kind, const char* builder) const {
  if (kind != kind_) toolkit::core::fatal(std::string(builder) + " on a shape list of the other kind");
}

void ShapeDrawList::append(const Shape& shape, std::span<const float> points) {
  ParamsData record;
  record.xform_projection = to_floats(transform_ * shape.model);
  record.color = shape.color;
  // Read before this shape's points are inserted, so it is the index of the first of them. A
  // circle inserts none, so the next shape starts at the same index.
  record.base_vertex = point_count();
  record.vertex_count = shape.vertex_count;
  record.draw_mode = static_cast<std::uint32_t>(shape.mode);
  record.width = shape.width;
  record.outline_width = shape.outline_width;
  record.depth_test_bias = shape.depth_test_bias;
  // Despite its name, this field carries the triangle count.
  record._padding = shape.triangle_count;
  record.pixel_snap_enabled = shape.pixel_snap ? 1 : 0;
  records_.push_back(record);
  vertices_.insert(vertices_.end(), points.begin(), points.end());
  changed = true;
}

void ShapeDrawList::push_circle_3d(const SceneCircle& c) {
  expect(ShapeListKind::Scene, "push_circle_3d");
  // The program's unit circle lies in its x-y plane: turn that plane onto
  // the circle's, scale it by the radius and move it to the centre.
  const CircleFrame f = circle_frame(c.normal);
  Mat4 model;
  model.cols[0] = {f.t.x * c.radius, f.t.y * c.radius, f.t.z * c.radius, 0.0f};
  model.cols[1] = {f.b.x * c.radius, f.b.y * c.radius, f.b.z * c.radius, 0.0f};
  // The unit circle's points have z = 0, so this column adds nothing to them and needs no radius.
  const Vec3 n = mathlib::normalize_or_zero(c.normal);
  model.cols[2] = {n.x, n.y, n.z, 0.0f};
  model.cols[3] = {c.centre.x, c.centre.y, c.centre.z, 1.0f};
  append({model, DrawMode::Circle, kCircleVertices, kCircleTriangles, device_width(c.width, display_scale_),
          device_width(c.outline_width, display_scale_), c.depth_test_bias, true, c.color},
         {});
}

void ShapeDrawList::push_segments_3d(const SceneSegments& s) {
  expect(ShapeListKind::Scene, "push_segments_3d");
  const std::uint32_t n = count_of(s.points.size());
  // Two points make one segment and a segment takes two triangles, so the triangle count equals
  // the point count: 6 points, 3 segments, 6 triangles.
  append({s.model, DrawMode::Segments, n, n, device_width(s.width, display_scale_),
          device_width(s.outline_width, display_scale_), s.depth_test_bias, true, s.color},
         flat(s.points));
}

void ShapeDrawList::push_points_3d(const SceneSegments& s) {
  expect(ShapeListKind::Scene, "push_points_3d");
  const std::uint32_t n = count_of(s.points.size());
  // Two triangles for each point, which is drawn on its own.
  append({s.model, DrawMode::Points, n, 2 * n, device_width(s.width, display_scale_),
          device_width(s.outline_width, display_scale_), s.depth_test_bias, true, s.color},
         flat(s.points));
}

void ShapeDrawList::push_loop_3d(const SceneSegments& s) {
  expect(ShapeListKind::Scene, "push_loop_3d");
  // A single point has no segment to draw, so the call leaves the list untouched.
  if (s.points.size() < 2) return;
  const std::uint32_t n = count_of(s.points.size());
  // The closing segment makes as many segments as points, each of two triangles.
  append({s.model, DrawMode::Loop, n, 2 * n, device_width(s.width, display_scale_),
          device_width(s.outline_width, display_scale_), s.depth_test_bias, true, s.color},
         flat(s.points));
}

void ShapeDrawList::push_circle(const ViewportCircle& c) {
  expect(ShapeListKind::Viewport, "push_circle");
  append({place(c.centre_x, c.centre_y, c.radius, c.radius), DrawMode::Circle, kCircleVertices, kCircleTriangles,
          device_width(c.width, display_scale_), device_width(c.outline_width, display_scale_), 0.0f, true, c.color},
         {});
}

void ShapeDrawList::push_lines(const ViewportLines& l) {
  expect(ShapeListKind::Viewport, "push_lines");
  // Unlike the polyline builder, which skips input that is too short, this one ends the program:
  // an odd point would have no partner.
  if (l.points.empty() || l.points.size() % 2 != 0)
    toolkit::core::fatal("ViewportLines requires a non-zero even number of points.");
  const std::uint32_t n = count_of(l.points.size());
  append({Mat4{}, DrawMode::Segments, n, n, device_width(l.width, display_scale_),
          device_width(l.outline_width, display_scale_), 0.0f, true, l.color},
         flat(l.points));
}

void ShapeDrawList::push_polyline(const ViewportPolyline& p) {
  expect(ShapeListKind::Viewport, "push_polyline");
  if (p.points.size() < 2) return;
  const std::uint32_t n = count_of(p.points.size());
  // An open strip of n points has n - 1 segments and a closed one n, at two triangles each: 5
  // points give 8 or 10.
  append({Mat4{}, p.closed ? DrawMode::Loop : DrawMode::Strip, n, p.closed ? 2 * n : 2 * n - 2,
          device_width(p.width, display_scale_), device_width(p.outline_width, display_scale_), 0.0f, p.pixel_snap,
          p.color},
         flat(p.points));
}

void ShapeDrawList::push_points(const ViewportPoints& p) {
  expect(ShapeListKind::Viewport, "push_points");
  const std::uint32_t n = count_of(p.points.size());
  append({Mat4{}, DrawMode::Points, n, 2 * n, device_width(p.width, display_scale_),
          device_width(p.outline_width, display_scale_), 0.0f, true, p.color},
         flat(p.points));
}

void ShapeDrawList::push_rect_outline(const ViewportRect& r) {
  expect(ShapeListKind::Viewport, "push_rect_outline");
  // Four corners joined by four sides, two triangles a side. The rectangle's size sits in the
  // matrix, so the line width is not stretched with it.
  append({place(r.x, r.y, r.width, r.height), DrawMode::Loop, 4, 8, device_width(r.line_width, display_scale_),
          device_width(r.outline_width, display_scale_), 0.0f, true, r.color},
         kUnitSquare);
}

void ShapeDrawList::push_filled_rect(const ViewportFilledRect& r) {
  expect(ShapeListKind::Viewport, "push_filled_rect");
  // The same four corners filled by two triangles; line and outline widths have no use here and
  // stay 0.
  append({place(r.x, r.y, r.width, r.height), DrawMode::Quad, 4, 2, 0, 0, 0.0f, true, r.color}, kUnitSquare);
}

}  // namespace draw
