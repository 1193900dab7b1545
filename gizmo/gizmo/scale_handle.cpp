/*
 * Resizes one axis of a frame by dragging a square, and draws that square and the uniform-scale
 * knob. A press saves the matrix and the pointer's signed distance along the axis; a drag measures
 * that distance again and multiplies the axis column by the ratio of the two. Each drag step
 * starts from the saved matrix, so steps do not accumulate, and a drag does nothing until a press
 * has started one.
 */
#include <algorithm>
#include <cmath>

#include "draw/shape_canvas_shapes.hpp"
#include "draw/shape_draw_list.hpp"
#include "gizmo/gizmo/transform.hpp"

namespace gizmo::gizmo {
namespace {

// The unit axis of the transform, or none when it names no axis or its
// column is zero.
std::optional<Vec3> usable_axis(const GizmoTransform& transform) {
  if (transform.axis > 2) return std::nullopt;
  const Vec3 column = transform.axis_column();
  if (column == Vec3{}) return std::nullopt;
  return mathlib::normalize_or_zero(column);
}

// The absolute value covers an axis pointing towards or away from the viewer. Above 0.95, within
// about 18 degrees of the view direction, the axis is too foreshortened on screen to drag along.
bool faces_viewer(const GizmoView& view, Vec3 unit_axis) {
  return std::fabs(mathlib::dot(unit_axis, view_forward(view))) > 0.95f;
}


void push_square(draw::ShapeDrawList& list, Vec2 centre, float side, std::uint32_t color) {
  const float x = centre.x - side / 2.0f;
  const float y = centre.y - side / 2.0f;
  list.push_rect_outline({x, y, side, side, 1, 2, color});
  list.push_filled_rect({x, y, side, side, color});
}

// The offset along the unit axis `a` through `c` of the point closest to the
// pointer's ray.
float offset_along(const GizmoView& view, float x, float y, Vec3 c, Vec3 a) {
  // The parameter is 0 when the ray runs parallel to the axis, which `press` then refuses as a
  // start distance.
  const float s = closest_line_parameter(c, a, pointer_ray(view, {x, y}));
  return mathlib::dot(a, (c + a * s) - c);
}

}  // namespace

std::optional<Vec2> ScaleHandle::screen_position(float offset, const GizmoView& view,
                                                 const GizmoTransform& transform) {
  const std::optional<Vec3> a = usable_axis(transform);
  if (!a) return std::nullopt;
  const Vec3 p = transform.position();
  return project_to_pixels(view, p + *a * world_size(view, offset, p));
}

bool ScaleHandle::hit_test(float offset, float radius, const GizmoView& view, const GizmoTransform& transform) {
  if (!view.pointer_present) return false;
  const std::optional<Vec3> a = usable_axis(transform);
  if (!a || faces_viewer(view, *a)) return false;
  const std::optional<Vec2> centre = screen_position(offset, view, transform);
  // A centre that could not be projected is NaN, so the comparison is false and the square is not
  // hit.
  return centre && mathlib::length(view.pointer - *centre) < radius * view.scale * view.hit_factor;
}

void ScaleHandle::draw(const GizmoView& view, draw::ShapeDrawList& viewport_list,
                       const GizmoTransform& transform) const {
  const std::optional<Vec3> a = usable_axis(transform);
  if (!a || faces_viewer(view, *a)) return;
  const std::optional<Vec2> centre = screen_position(offset, view, transform);
  if (!centre || !is_finite(*centre)) return;
  // The drag state keeps the highlight on while the pointer strays off the square during a drag.
  const bool hovered = !drag_state.is_idle() || hit_test(offset, hit_radius, view, transform);
  push_square(viewport_list, *centre, static_cast<float>(hovered ? hovered_size : size) * view.scale, color);
}

void ScaleHandle::draw_uniform_knob(const GizmoView& view, draw::ShapeDrawList& viewport_list,
                                    const GizmoTransform& transform) const {
  // The factor is 1 / sqrt(2), so the knob sits `offset` logical pixels from the centre on the
  // diagonal: 160 at scale 1 gives 113.1 right and 113.1 up. `gizmo_hit_test_d` repeats this
  // placement, so change both together.
  const float d = offset * view.scale * 0.70710677f;
  const Vec2 centre = project_to_pixels(view, transform.position()) + Vec2{d, -d};
  if (!is_finite(centre)) return;
  const bool hovered = !drag_state.is_idle() || gizmo_hit_test_d(offset, hit_radius, view, transform);
  push_square(viewport_list, centre, static_cast<float>(hovered ? hovered_size : size) * view.scale, color);
}

PressResult ScaleHandle::press(const GizmoView& view, float x, float y, const GizmoTransform& transform) {
  if (!hit_test(offset, hit_radius, view.with_pointer({x, y}), transform)) return PressResult::NotHit;
  const std::optional<Vec3> a = usable_axis(transform);
  if (!a) return PressResult::NotStarted;
  const float u = offset_along(view, x, y, transform.position(), *a);
  // `drag` divides by this distance, so zero must not get through. The fields are written after
  // this check, leaving them untouched by a refused press.
  if (!std::isfinite(u) || std::fabs(u) <= 1.1920929e-7f) return PressResult::NotStarted;
  drag_state = HandleDrag::pressed();
  start_transform = transform.matrix;
  started = true;
  start_distance = u;
  return PressResult::Started;
}

void ScaleHandle::drag(const GizmoView& view, float x, float y, GizmoTransform& transform) const {
  // The axis must still be the one pressed, since `start_distance` was measured along it.
  if (drag_state.is_idle() || !started || transform.axis > 2) return;
  const mathlib::Vec4 column = start_transform.cols[transform.axis];
  if (column.xyz() == Vec3{}) return;
  const Vec3 a = mathlib::normalize_or_zero(column.xyz());
  float f = offset_along(view, x, y, start_transform.cols[3].xyz(), a) / start_distance;
  if (!std::isfinite(f)) return;
  // Pressed at 2 and dragged to 3, the factor is 1.5; dragged to -1 it is -0.5, raised here to
  // 1e-4 so the column neither flips nor collapses to zero.
  if (!transform.allow_negative_scale) f = std::max(f, 1e-4f);
  transform.matrix = start_transform;
  transform.matrix.cols[transform.axis] = column * f;
}

}  // namespace gizmo::gizmo
