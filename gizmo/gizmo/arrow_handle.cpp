/*
 * Draws an arrow along an axis and lets the pointer slide the axis origin along it. Drawing and
 * picking share one screen segment and one distance limit, so the arrow thickens where a press
 * would take hold. `press` records the origin and the grabbed point, and `drag` works from that
 * record, doing nothing until a press has hit.
 */
#include <cmath>

#include "draw/shape_canvas_shapes.hpp"
#include "draw/shape_draw_list.hpp"
#include "gizmo/gizmo/transform.hpp"

namespace gizmo::gizmo {
namespace {

// Arrows pointing almost at the viewer are neither drawn nor picked.
bool faces_viewer(const GizmoView& view, const GizmoAxis& axis) {
  // For unit vectors this means less than about 18 degrees from the line of sight, towards or away
  // from the viewer.
  return std::fabs(mathlib::dot(axis.direction, view_forward(view))) > 0.95f;
}


}  // namespace

std::array<Vec2, 2> ArrowHandle::screen_segment(float first, float second, const GizmoView& view,
                                                const GizmoAxis& axis) {
  const Vec3 a = axis.origin + axis.direction * world_size(view, first, axis.origin);
  const Vec3 b = axis.origin + axis.direction * world_size(view, second, axis.origin);
  return {project_to_pixels(view, a), project_to_pixels(view, b)};
}

bool ArrowHandle::hit_test(const GizmoView& view, const GizmoAxis& axis) const {
  if (!view.pointer_present || faces_viewer(view, axis)) return false;
  const auto [a, b] = screen_segment(first_distance, second_distance, view, axis);
  // The limit grows with the view's scale: at scale 2 it is 30 pixels.
  return distance_to_segment(view.pointer, a, b) < 15.0f * view.scale;
}

void ArrowHandle::draw(const GizmoView& view, draw::ShapeDrawList& viewport_list, const GizmoAxis& axis) const {
  const std::array<Vec2, 2> segment = screen_segment(first_distance, second_distance, view, axis);
  if (faces_viewer(view, axis)) return;
  // A segment that cannot be projected has no place on screen.
  if (!is_finite(segment[0]) || !is_finite(segment[1])) return;
  std::uint32_t width = 4;
  if (view.pointer_present && distance_to_segment(view.pointer, segment[0], segment[1]) < 15.0f * view.scale) {
    width = 6;
  }
  viewport_list.push_lines({segment, width, 2, color});
}

PressResult ArrowHandle::press(const GizmoView& view, float x, float y, const GizmoAxis& axis) {
  const GizmoView at = view.with_pointer({x, y});
  if (!hit_test(at, axis)) return PressResult::NotHit;
  const Vec3 a = mathlib::normalize_or_zero(axis.direction);
  const float s = closest_line_parameter(axis.origin, a, pointer_ray(at, {x, y}));
  const Vec3 point = axis.origin + a * s;
  active = true;
  start_origin = axis.origin;
  // How far from the origin the arrow was grabbed; `drag` subtracts it so that the arrow does not
  // jump to the pointer.
  start_offset = mathlib::dot(a, point - axis.origin);
  started = true;
  return PressResult::Started;
}

void ArrowHandle::drag(const GizmoView& view, float x, float y, GizmoAxis& axis) const {
  if (!active || !started) return;
  const Vec3 a = mathlib::normalize_or_zero(axis.direction);
  // Measured from the stored origin, since `axis.origin` changes with each drag. Grabbed at 2 with
  // the pointer now at 5, the origin lies 3 from its start.
  const float s = closest_line_parameter(start_origin, a, pointer_ray(view, {x, y}));
  const Vec3 point = start_origin + a * s;
  const float offset = mathlib::dot(a, point - start_origin) - start_offset;
  axis.origin = start_origin + a * offset;
}

}  // namespace gizmo::gizmo
