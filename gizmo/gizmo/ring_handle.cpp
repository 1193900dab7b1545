#include <cmath>
#include <limits>
#include <optional>

#include "camera/rotation.hpp"
#include "draw/shape_canvas_shapes.hpp"
#include "draw/shape_draw_list.hpp"
#include "gizmo/gizmo/transform.hpp"

namespace gizmo::gizmo {
namespace {

constexpr float kPi = 3.1415927f;

// Where the ray meets the plane through `c` facing `a`: none when the ray
// runs along the plane, the plane lies behind the ray's origin, or the point
// is the centre itself (no direction to measure an angle from).
std::optional<Vec3> ray_plane_point(const PointerRay& ray, Vec3 c, Vec3 a) {
  const float denom = mathlib::dot(a, ray.direction);
  if (!(std::fabs(denom) >= 1e-6f)) return std::nullopt;
  const float t = (mathlib::dot(a, c) - mathlib::dot(a, ray.origin)) / denom;
  if (t < 0.0f) return std::nullopt;
  const Vec3 p = ray.origin + ray.direction * t;
  const Vec3 v = p - c;
  if (!(mathlib::dot(v, v) > 1e-6f)) return std::nullopt;
  return p;
}

// The arc cosine of |x| by the seven-term polynomial of Abramowitz and
// Stegun (4.4.46), mirrored for negative x. The drag's angles come from this
// polynomial rather than std::acos so that snapped steps land on the same
// side of a half step on every platform.
float polynomial_acos(float x) {
  const float ax = std::fabs(x);
  float theta = std::sqrt(1.0f - ax) *
                (1.5707963f +
                 ax * (-0.2145988f +
                       ax * (0.08897899f +
                             ax * (-0.050174303f +
                                   ax * (0.03089188f + ax * (-0.017088126f + ax * (0.00667009f - 0.0012624911f * ax)))))));
  if (x < 0.0f) theta = kPi - theta;
  return theta;
}

}  // namespace

bool RingHandle::hit_test(float radius, const GizmoView& view, const GizmoTransform& transform) {
  if (!view.pointer_present) return false;
  const Vec3 a = transform.axis_column();
  // The ring is picked only while its axis is within reach of the view
  // direction; seen nearly edge-on its circle is too thin to aim at.
  if (1.0f - std::fabs(mathlib::dot(a, view_forward(view))) > 0.7f) return false;
  const Vec3 axis = mathlib::normalize_or_zero(a);
  const PointerRay ray = pointer_ray(view, view.pointer);
  const float denom = mathlib::dot(axis, ray.direction);
  if (!(std::fabs(denom) >= 1e-6f)) return false;
  const Vec3 c = transform.position();
  const float t = (mathlib::dot(axis, c) - mathlib::dot(axis, ray.origin)) / denom;
  if (t < 0.0f) return false;
  const Vec3 p = ray.origin + ray.direction * t;
  const float world_radius = world_size(view, radius, c);
  const Vec3 u = mathlib::normalize_or_zero(p - c);
  if (mathlib::dot(u, u) < 1e-6f) return false;
  const Vec3 q = c + u * world_radius;
  const float d = mathlib::length(project_to_pixels(view, q) - project_to_pixels(view, p));
  return d < 15.0f * view.scale * view.hit_factor;
}

void RingHandle::draw(const GizmoView& view, draw::ShapeDrawList& scene_list, const GizmoTransform& transform) const {
  const Vec3 c = transform.position();
  const bool hovered = !drag_state.is_idle() || hit_test(radius, view, transform);
  scene_list.push_circle_3d({
      .centre = c,
      .normal = mathlib::normalize_or_zero(transform.axis_column()),
      .radius = world_size(view, radius, c),
      .width = hovered ? 6u : 4u,
      .outline_width = 2,
      .depth_test_bias = -1.0f,
      .color = color,
  });
}

PressResult RingHandle::press(const GizmoView& view, float x, float y, const GizmoTransform& transform) {
  const GizmoView at = view.with_pointer({x, y});
  if (!hit_test(radius, at, transform)) return PressResult::NotHit;
  drag_state = HandleDrag::pressed();
  for (int i = 0; i < 3; ++i) start_basis[static_cast<std::size_t>(i)] = transform.matrix.cols[i];
  start_position = transform.matrix.cols[3];
  const Vec3 c = start_position.xyz();
  const Vec3 a = mathlib::normalize_or_zero(transform.axis_column());
  const std::optional<Vec3> p = ray_plane_point(pointer_ray(at, {x, y}), c, a);
  if (!p) return PressResult::NotStarted;
  started = true;
  start_vector = *p - c;
  applied_snap = snap_enabled;
  angle = 0.0f;
  return PressResult::Started;
}

void RingHandle::drag(const GizmoView& view, float x, float y, GizmoTransform& transform) {
  if (drag_state.is_idle() || !started) return;
  const Vec3 a = transform.axis <= 2 ? mathlib::normalize_or_zero(start_basis[transform.axis].xyz()) : Vec3{};
  const Vec3 c = start_position.xyz();
  const std::optional<Vec3> p = ray_plane_point(pointer_ray(view, {x, y}), c, a);
  if (!p) return;
  const Vec3 v = *p - c;
  const Vec3 s = start_vector;
  const float cosine = mathlib::dot(s, v) / std::sqrt(mathlib::dot(s, s) * mathlib::dot(v, v));
  float theta = polynomial_acos(cosine);
  const float side = mathlib::dot(a, mathlib::cross(s, v));
  if (std::isnan(side)) theta = std::numeric_limits<float>::quiet_NaN();
  else if (side < 0.0f) theta = -theta;
  if (snap_enabled == 1 && std::isfinite(snap_step) && snap_step > 0.0f && std::isfinite(theta)) {
    theta = std::round(theta / snap_step) * snap_step;
  }
  applied_snap = snap_enabled;
  angle = theta;

  const mathlib::Mat3 r = ::camera::rotation_matrix(::camera::quat_from_axis_angle(a, theta));
  Mat4 turn;  // T(c) R T(-c)
  for (int col = 0; col < 3; ++col) turn.cols[col] = {r.cols[col].x, r.cols[col].y, r.cols[col].z, 0.0f};
  const Vec3 moved = c - r.cols[0] * c.x - r.cols[1] * c.y - r.cols[2] * c.z;
  turn.cols[3] = {moved.x, moved.y, moved.z, 1.0f};
  Mat4 start;
  for (int col = 0; col < 3; ++col) start.cols[col] = start_basis[static_cast<std::size_t>(col)];
  start.cols[3] = start_position;
  transform.matrix = turn * start;
}

}  // namespace gizmo::gizmo
