/*
 * Converts between world space, viewport pixels and pointer rays, and builds the pick tests and
 * translation snapping on top. Handles size themselves with `world_size`, find their pixels with
 * `project_to_pixels` and turn the pointer back into a line with `pointer_ray` for
 * `closest_line_parameter`. Failures travel as values: a zero length or vector for a degenerate
 * camera, NaN pixels for a point that cannot be projected. Nothing here keeps state between calls.
 */
#include "gizmo/gizmo/transform.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <variant>

#include "camera/projection.hpp"

namespace gizmo::gizmo {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Rounds `x` to a multiple of `step` (halves away from zero) when both allow
// it; otherwise `x` as it is.
float round_to_step(float x, float step) {
  // The negated comparison also rejects a NaN step. With a step of 0.5, 0.74 becomes 0.5, 0.75
  // becomes 1 and -0.75 becomes -1.
  if (!(step > 0.0f) || !std::isfinite(step) || !std::isfinite(x)) return x;
  return std::round(x / step) * step;
}

}  // namespace

GizmoView GizmoView::with_pointer(Vec2 position) const {
  GizmoView v = *this;
  v.pointer = position;
  return v;
}

Vec3 GizmoTransform::axis_column() const {
  if (axis > 2) return {};
  return matrix.cols[axis].xyz();
}

GizmoAxis frame_axis(const Mat4& frame, std::uint32_t axis) {
  return {frame.cols[3].xyz(), axis <= 2 ? frame.cols[axis].xyz() : Vec3{}};
}

// ---------------------------------------------------------------- shared maths

Vec3 view_forward(const GizmoView& view) {
  const Vec3 f = view.camera.forward;
  // A forward shorter than 0.001 counts as no direction; `world_size` relies on the zero vector to
  // detect this.
  if (mathlib::dot(f, f) < 1e-6f) return {};
  return mathlib::normalize_or_zero(f);
}

float world_size(const GizmoView& view, float pixels, Vec3 point) {
  const float w = static_cast<float>(view.viewport_size.x);
  if (w < 1.0f) return 0.0f;
  const float h = static_cast<float>(view.viewport_size.y);
  const float aspect = view.viewport_size.y == 0 ? 1.0f : w / h;
  if (const auto* ortho = std::get_if<mathlib::camera::Orthographic>(&view.camera.projection)) {
    // With a view 10 units wide on 1000 pixels, 120 logical pixels at scale 1 are 1.2 units; depth
    // plays no part.
    return pixels * view.scale * ortho->width / w;
  }
  const float fov = std::get<mathlib::camera::Perspective>(view.camera.projection).fov_y;
  const Vec3 forward = view_forward(view);
  if (mathlib::dot(forward, forward) < 1e-6f) return 0.0f;
  // Depth is measured along the forward direction, not straight to the point, so handles at the
  // same depth get the same world size wherever they are on screen.
  const float depth = mathlib::dot(forward, point - view.camera.position);
  if (!(depth > 0.0f)) return 0.0f;
  // The frustum's width at 0.01 in front of the camera, scaled to the depth.
  const float near_width = 2.0f * aspect * std::tan(fov / 2.0f) * 0.01f;
  // At a 90 degree field of view, aspect 1 and depth 5, `near_width` is 0.02 and the depth ratio
  // 500, so 100 pixels on a 1000 pixel viewport give 1 unit. The 0.01 cancels out.
  return pixels * view.scale * (depth / 0.01f) * near_width / w;
}

Vec2 project_to_pixels(const GizmoView& view, Vec3 p) {
  const std::int32_t w = view.viewport_size.x;
  const std::int32_t h = view.viewport_size.y;
  // This must come before the casts to unsigned, where a negative size would wrap to a huge one.
  if (w <= 0 || h <= 0) return {kNaN, kNaN};
  const Mat4 m =
      camera::reversed_depth_view_projection(view.camera, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
  const mathlib::Vec4 clip = m * mathlib::Vec4{p.x, p.y, p.z, 1.0f};
  if (!(std::fabs(clip.w) >= 1e-6f)) return {kNaN, kNaN};
  const float ndc_x = clip.x / clip.w;
  const float ndc_y = clip.y / clip.w;
  // The range -1 to 1 maps to the first and last pixel, so 0 on an 800 pixel wide viewport gives
  // 399.5. The y term is flipped because pixels count downwards.
  return {(ndc_x + 1.0f) * 0.5f * std::max(static_cast<float>(w - 1), 1.0f),
          (1.0f - ndc_y) * 0.5f * std::max(static_cast<float>(h - 1), 1.0f)};
}

PointerRay pointer_ray(const GizmoView& view, Vec2 pixel) {
  const mathlib::camera::Viewport viewport{view.viewport_size.x, view.viewport_size.y};
  return {view.camera.ray_origin(pixel, viewport), view.camera.ray_direction(pixel, viewport)};
}

// Treats the ray as an endless line, so points behind its origin count too. The result is in
// multiples of `axis`, a distance only when that is of unit length. For the x axis through the
// origin and a ray from (3, 0, 5) along -z, e = -3, b = 0 and den = 1, giving 3.
float closest_line_parameter(Vec3 origin, Vec3 axis, const PointerRay& ray) {
  const float a = mathlib::dot(axis, axis);
  if (a <= 1e-8f) return 0.0f;
  const Vec3 w = origin - ray.origin;
  const float e = mathlib::dot(axis, w);
  const float c = mathlib::dot(ray.direction, ray.direction);
  // Without a ray direction, the nearest point to the ray's origin is used.
  if (c <= 1e-8f) return -e / a;
  const float b = mathlib::dot(axis, ray.direction);
  const float den = a * c - b * b;
  if (!(std::fabs(den) > 1e-8f)) return 0.0f;
  return (b * mathlib::dot(ray.direction, w) - e * c) / den;
}

float distance_to_segment(Vec2 p, Vec2 a, Vec2 b) {
  const Vec2 ab = b - a;
  const float len2 = mathlib::dot(ab, ab);
  float t = 0.0f;
  // Clamping makes the ends count as round caps: for (0, 0) to (10, 0), the point (13, 4) gives t
  // = 1.3, cut to 1, and a distance of 5.
  if (len2 > 1.1920929e-7f) t = std::clamp(mathlib::dot(p - a, ab) / len2, 0.0f, 1.0f);
  return mathlib::length(p - (a + ab * t));
}

// ---------------------------------------------------------------- pick tests

bool gizmo_hit_test_a(float radius, const GizmoView& view, Vec3 point) {
  if (!view.pointer_present) return false;
  return mathlib::length(view.pointer - project_to_pixels(view, point)) < radius * view.scale * view.hit_factor;
}

bool gizmo_hit_test_b(float radius, const GizmoView& view, Vec3 centre) {
  if (!view.pointer_present) return false;
  const float d = mathlib::length(view.pointer - project_to_pixels(view, centre));
  // A radius of 140 at scale 1 and hit factor 1 is hit between 125 and 155 pixels from the centre.
  return std::fabs(d - radius * view.scale) < 15.0f * view.scale * view.hit_factor;
}

bool gizmo_hit_test_c(float radius, std::uint8_t enable, const GizmoView& view, Vec3 point) {
  if (!view.pointer_present || enable == 0) return false;
  return mathlib::length(view.pointer - project_to_pixels(view, point)) < radius * view.scale;
}

bool gizmo_hit_test_d(float offset, float radius, const GizmoView& view, const GizmoTransform& transform) {
  if (!view.pointer_present) return false;
  const float d = offset * view.scale * 0.70710677f;
  const Vec2 knob = project_to_pixels(view, transform.position()) + Vec2{d, -d};
  return mathlib::length(view.pointer - knob) < radius * view.scale * view.hit_factor;
}

// ---------------------------------------------------------------- snapping

GizmoTransform snap_translation(const GizmoView& view, const GizmoTransform& start, const GizmoTransform& moved,
                                const TranslationConstraint& constraint, float step) {
  // The movement is snapped, not the position: a start at 0.2 with a step of 0.5 can land on 0.7,
  // but not on 0.5.
  const Vec3 delta = moved.position() - start.position();
  Vec3 snapped;
  if (constraint.kind == TranslationConstraint::kViewPlane) {
    const Vec3 f = view.camera.forward;
    if (mathlib::dot(f, f) < 1e-6f) return moved;
    const Vec3 up_raw = view.camera.up;
    const Vec3 up = mathlib::dot(up_raw, up_raw) < 1e-6f ? Vec3{0, 1, 0} : mathlib::normalize_or_zero(up_raw);
    Vec3 right = mathlib::normalize_or_zero(mathlib::cross(f, up));
    if (mathlib::dot(right, right) < 1e-6f) {
      // Up along the view: a world axis takes its place.
      const Vec3 y{0, 1, 0};
      const Vec3 fy = mathlib::cross(f, y);
      right = mathlib::normalize_or_zero(mathlib::dot(fy, fy) > 1e-6f ? fy : mathlib::cross(f, Vec3{1, 0, 0}));
    }
    if (right == Vec3{}) return moved;
    // Rebuilt from `right` and the view direction, because the camera's own up need not be
    // perpendicular to the view.
    const Vec3 view_up = mathlib::normalize_or_zero(mathlib::cross(right, f));
    const float h = round_to_step(mathlib::dot(delta, right), step);
    const float v = round_to_step(mathlib::dot(delta, view_up), step);
    snapped = right * h + view_up * v;
  } else {
    // The direction must be of unit length, as it enters both this projection and the product
    // below.
    const float h = round_to_step(mathlib::dot(delta, constraint.axis_direction), step);
    snapped = constraint.axis_direction * h;
  }
  // Starting from `moved` keeps its basis columns, axis and negative-scale switch.
  GizmoTransform out = moved;
  const Vec3 p = start.position() + snapped;
  out.matrix.cols[3] = {p.x, p.y, p.z, moved.matrix.cols[3].w};
  return out;
}

}  // namespace gizmo::gizmo
