#include "camera/navigation_style.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include "camera/rotation.hpp"
#include "mathlib/geometry/segment.hpp"

namespace camera {

using mathlib::Mat3;
using mathlib::camera::Orthographic;

namespace {

// Contents: shared steps (aspect, rays, rotation about the origin); rotate,
// roll; two-finger steps and the twist; the styles.

// ---------------------------------------------------------------- shared

float scene_aspect(const CameraScene& scene) {
  const ViewportSize size = scene.viewport_size();
  return navigation_aspect(size.width, size.height);
}

Ray ray_at(CameraScene& scene, Vec2 pixel) {
  const ViewportSize size = scene.viewport_size();
  return scene.camera().pick_ray(pixel.x, pixel.y, size.width, size.height);
}

// Sets an orthographic width of at least 0.001; a width that is not a number
// (from non-finite input) leaves the camera as it is.
void set_width(NavigableCamera& camera, float width) {
  if (std::isnan(width) || std::isinf(width)) return;
  camera.set_projection(Orthographic{std::max(width, 0.001f)});
}

// Turns the camera's axes by `r` and its position about `origin`, storing the
// result through the NaN-guarded transform setter.
void rotate_about(NavigableCamera& camera, const Mat4& m, Vec3 origin, const Mat3& r) {
  camera.set_world_transform(
      transform_from(r * column(m, 0), r * column(m, 1), r * column(m, 2), origin + r * (column(m, 3) - origin)));
}

// ---------------------------------------------------------------- rotate and roll

void rotate(CameraScene& scene, const DragStep& step, bool turntable) {
  NavigableCamera& camera = scene.camera();
  if (!camera.is_3d()) {
    if (step.anchor) pan_to_anchor(scene, *step.anchor, step.position);
    return;
  }
  const float dx = step.delta.x, dy = step.delta.y;
  if (dx * dx + dy * dy < 1e-8f) return;
  const float s = step.rotation_speed * 0.0065f;
  camera.leave_temporary_orthographic(scene_aspect(scene));
  const Mat4 m = camera.world_transform();
  const Vec3 o = camera.origin();
  const Vec3 right = mathlib::normalize_or_zero(column(m, 0));
  Mat3 r;
  if (turntable) {
    const Mat3 yaw = axis_rotation({0.0f, 1.0f, 0.0f}, -dx * s);
    const Vec3 offset = mathlib::normalize_or_zero(column(m, 3) - o);
    const float theta = std::acos(std::clamp(offset.y, -1.0f, 1.0f));
    const float target = std::clamp(theta - dy * s, 0.087f, 3.054f);
    r = yaw * axis_rotation(right, target - theta);
  } else {
    const Vec3 up = mathlib::normalize_or_zero(column(m, 1));
    r = axis_rotation(up, -dx * s) * axis_rotation(right, -dy * s);
  }
  rotate_about(camera, m, o, r);
}

void roll(CameraScene& scene, const DragStep& step) {
  const ViewportSize size = scene.viewport_size();
  const Vec2 c = step.position - Vec2{static_cast<float>(size.width) / 2.0f, static_cast<float>(size.height) / 2.0f};
  if (mathlib::dot(c, c) < 1e-6f) return;
  const float r = mathlib::length(c);
  const float a = (step.delta.y * c.x - step.delta.x * c.y) / r;
  if (std::fabs(a) < 1e-6f) return;
  scene.camera().rotate_about_origin({0.0f, 0.0f, 1.0f}, a / std::max(r, 1.0f));
}

void drag_common(CameraScene& scene, NavigationMode mode, const DragStep& step, bool turntable) {
  switch (mode) {
    case NavigationMode::Rotate: rotate(scene, step, turntable); break;
    case NavigationMode::Pan:
      if (step.anchor) pan_to_anchor(scene, *step.anchor, step.position);
      break;
    case NavigationMode::Zoom: zoom_towards(scene, step.anchor, step.zoom_speed, step.delta.y); break;
    case NavigationMode::Roll:
      if (!turntable) roll(scene, step);
      break;
  }
}

// ---------------------------------------------------------------- two fingers

// `p` moved onto the plane through the world origin facing `f`.
Vec3 onto_view_plane(Vec3 p, Vec3 f) { return p - f * mathlib::dot(p, f); }

void two_finger_perspective(CameraScene& scene, Vec3 a1, Vec2 p1, Vec3 a2, Vec2 p2) {
  NavigableCamera& camera = scene.camera();
  const Ray r1 = ray_at(scene, p1);
  const Ray r2 = ray_at(scene, p2);
  // Each line holds the positions from which its anchor lies under its
  // finger; the camera goes halfway to where they meet.
  const Vec3 c1 = mathlib::geometry::closest_points_between_segments(a1, a1 - r1.direction * 10000.0f, a2,
                                                                     a2 - r2.direction * 10000.0f)
                      .on_first;
  const Mat4 m = camera.world_transform();
  camera.set_world_transform(
      transform_from(column(m, 0), column(m, 1), column(m, 2), (column(m, 3) + c1) * 0.5f));
  camera.set_origin((a1 + a2) * 0.5f);
}

// The signed angle about the view axis from the anchors' direction to the
// fingers' direction, both in the view plane.
float twist_angle(CameraScene& scene, Vec3 a1, Vec2 p1, Vec3 a2, Vec2 p2) {
  NavigableCamera& camera = scene.camera();
  const Vec3 f = mathlib::normalize_or_zero(camera.forward());
  const Ray r1 = ray_at(scene, p1);
  const Ray r2 = ray_at(scene, p2);
  const Vec3 anchors = mathlib::normalize_or_zero(onto_view_plane(a2 - a1, f));
  const Vec3 fingers =
      mathlib::normalize_or_zero(onto_view_plane((r2.origin + r2.direction) - (r1.origin + r1.direction), f));
  const float angle = std::acos(std::clamp(mathlib::dot(anchors, fingers), -1.0f, 1.0f));
  // Measured about the viewing direction: rolling the camera by the measured
  // angle minus a recorded one about its z axis (minus the viewing direction)
  // brings the measured angle back to the recorded one, since the fingers'
  // rays turn with the camera and the anchors stay.
  return mathlib::dot(mathlib::cross(anchors, fingers), f) < 0.0f ? -angle : angle;
}

// Rolls the camera so that the measured twist comes back to `recorded`.
void twist(CameraScene& scene, float measured, float recorded) {
  scene.camera().rotate_about_origin({0.0f, 0.0f, 1.0f}, measured - recorded);
}

// The orthographic step's width change: the anchors' distance over the
// fingers' distance on the view plane.
void pinch_orthographic(CameraScene& scene, Vec3 a1, Vec2 p1, Vec3 a2, Vec2 p2) {
  NavigableCamera& camera = scene.camera();
  const Vec3 f = mathlib::normalize_or_zero(camera.forward());
  const Vec3 o1 = onto_view_plane(ray_at(scene, p1).origin, f);
  const Vec3 o2 = onto_view_plane(ray_at(scene, p2).origin, f);
  const float fingers = mathlib::length(o2 - o1);
  if (!(fingers > 0.001f)) return;
  const float anchors = mathlib::length(onto_view_plane(a2, f) - onto_view_plane(a1, f));
  const ProjectionType p = camera.projection();
  if (const auto* o = std::get_if<Orthographic>(&p)) set_width(camera, o->width * anchors / fingers);
}

// The orthographic step's move: the anchors line up with the fingers.
void align_orthographic(CameraScene& scene, Vec3 a1, Vec2 p1, Vec3 a2, Vec2 p2) {
  NavigableCamera& camera = scene.camera();
  const Vec3 f = mathlib::normalize_or_zero(camera.forward());
  const Vec3 e1 = onto_view_plane(ray_at(scene, p1).origin, f) - onto_view_plane(a1, f);
  const Vec3 e2 = onto_view_plane(ray_at(scene, p2).origin, f) - onto_view_plane(a2, f);
  const Mat4 m = camera.world_transform();
  camera.set_world_transform(
      transform_from(column(m, 0), column(m, 1), column(m, 2), column(m, 3) - (e1 + e2) * 0.5f));
  camera.set_origin((a1 + a2) * 0.5f);
}

bool is_orthographic(const NavigableCamera& camera) {
  return std::holds_alternative<Orthographic>(camera.projection());
}

}  // namespace

// ---------------------------------------------------------------- styles

void TurntableStyle::drag(CameraScene& scene, NavigationMode mode, const DragStep& step) {
  drag_common(scene, mode, step, true);
}

void TurntableStyle::two_finger(CameraScene& scene, const FingerPoint& first, const FingerPoint& second) {
  if (!first.anchor || !second.anchor) return;
  const Vec3 a1 = *first.anchor, a2 = *second.anchor;
  if (is_orthographic(scene.camera())) {
    pinch_orthographic(scene, a1, first.position, a2, second.position);
    align_orthographic(scene, a1, first.position, a2, second.position);
  } else {
    two_finger_perspective(scene, a1, first.position, a2, second.position);
  }
}

void TrackballStyle::drag(CameraScene& scene, NavigationMode mode, const DragStep& step) {
  drag_common(scene, mode, step, false);
}

void TrackballStyle::two_finger(CameraScene& scene, const FingerPoint& first, const FingerPoint& second) {
  if (!first.anchor || !second.anchor) return;
  const Vec3 a1 = *first.anchor, a2 = *second.anchor;
  const Vec2 p1 = first.position, p2 = second.position;
  if (is_orthographic(scene.camera())) {
    pinch_orthographic(scene, a1, p1, a2, p2);
    const float g = twist_angle(scene, a1, p1, a2, p2);
    if (recorded_angle_ == 0.0f) {
      recorded_angle_ = g;
    } else {
      twist(scene, g, recorded_angle_);
    }
    align_orthographic(scene, a1, p1, a2, p2);
    return;
  }
  const float g = twist_angle(scene, a1, p1, a2, p2);
  if (recorded_angle_ == 0.0f) {
    // The first step of a twist only records where it starts.
    recorded_angle_ = g;
    return;
  }
  twist(scene, g, recorded_angle_);
  two_finger_perspective(scene, a1, p1, a2, p2);
}

std::unique_ptr<NavigationStyle> make_navigation_style(bool turntable) {
  if (turntable) return std::make_unique<TurntableStyle>();
  return std::make_unique<TrackballStyle>();
}

// ---------------------------------------------------------------- free steps

void step_zoom(NavigableCamera& camera, float amount, float step) {
  const ProjectionType p = camera.projection();
  if (const auto* o = std::get_if<Orthographic>(&p)) {
    set_width(camera, (1.0f - amount * step) * o->width);
    return;
  }
  const float d = mathlib::length(camera.origin() - camera.position());
  const Vec3 moved = camera.position() + camera.forward() * (d * amount * step);
  if (is_finite(moved)) camera.set_position(moved);
}

void pan_to_anchor(CameraScene& scene, Vec3 anchor, Vec2 position) {
  NavigableCamera& camera = scene.camera();
  const Vec3 f = mathlib::normalize_or_zero(camera.forward());
  const Ray ray = ray_at(scene, position);
  const float facing = mathlib::dot(f, ray.direction);
  if (std::fabs(facing) < 1e-6f) return;
  const float t = (mathlib::dot(anchor, f) - mathlib::dot(ray.origin, f)) / facing;
  if (t < 0.0f) return;
  const Vec3 hit = ray.origin + ray.direction * t;
  const Vec3 moved = camera.position() - (hit - anchor);
  if (!is_finite(moved)) return;
  camera.set_position(moved);
  camera.set_origin(anchor);
}

void zoom_towards(CameraScene& scene, std::optional<Vec3> anchor, float zoom_speed, float dy) {
  NavigableCamera& camera = scene.camera();
  const ProjectionType p = camera.projection();
  if (const auto* o = std::get_if<Orthographic>(&p)) {
    set_width(camera, o->width * (1.0f - zoom_speed * dy * 0.01f));
    if (anchor) camera.set_origin(*anchor);
    return;
  }
  float distance = 1.0f;
  if (anchor) {
    distance = std::max(mathlib::length(*anchor - camera.position()), 0.1f);
    camera.set_origin(*anchor);
  }
  const Vec3 moved = camera.position() + camera.forward() * (zoom_speed * dy * distance * 0.01f);
  if (is_finite(moved)) camera.set_position(moved);
}

}  // namespace camera
