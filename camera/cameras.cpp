/*
 * Puts the interfaces of the 3D and 2D cameras over records they borrow: setters write into the
 * record, and matrices, rays and axes are computed from it on each call, with nothing cached. The
 * 3D view takes its projections from the reversed-depth helpers and its rays from the maths
 * library. The 2D view builds a flat frame from the up vector and inverts it for its view matrix.
 */
#include "camera/cameras.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <variant>

#include "camera/projection.hpp"
#include "camera/rotation.hpp"

namespace camera {
namespace {

// The maths library addresses viewports by signed pixel counts.
mathlib::camera::Viewport viewport_of(std::uint32_t width, std::uint32_t height) {
  // Clamped before the cast, because a count above 2147483647 would come out negative.
  constexpr std::uint32_t kMax = std::numeric_limits<std::int32_t>::max();
  return {static_cast<std::int32_t>(std::min(width, kMax)), static_cast<std::int32_t>(std::min(height, kMax))};
}

}  // namespace

// ---------------------------------------------------------------- 3D view

bool ViewCamera3d::set_near_far(float near, float far) {
  // NaN never compares equal, so a NaN plane always counts as a change.
  const bool changed = !(near == camera_->near) || !(far == camera_->far);
  camera_->near = near;
  camera_->far = far;
  return changed;
}

Mat4 ViewCamera3d::projection_matrix(std::uint32_t width, std::uint32_t height) const {
  return reversed_depth_projection(camera_->projection, camera_->near, camera_->far, viewport_aspect(width, height));
}

Vec3 ViewCamera3d::ray_origin(float x, float y, std::uint32_t width, std::uint32_t height) const {
  return camera_->ray_origin({x, y}, viewport_of(width, height));
}

Vec3 ViewCamera3d::ray_direction(float x, float y, std::uint32_t width, std::uint32_t height) const {
  return camera_->ray_direction({x, y}, viewport_of(width, height));
}

Mat4 ViewCamera3d::view_projection(std::uint32_t width, std::uint32_t height) const {
  return reversed_depth_view_projection(*camera_, width, height);
}

Basis ViewCamera3d::basis() const {
  const mathlib::camera::ViewBasis b = camera_->view_basis();
  return {b.right, b.up, b.forward};
}

// ---------------------------------------------------------------- 2D view

void ViewCamera2d::set_projection(ProjectionType projection) {
  if (const auto* o = std::get_if<mathlib::camera::Orthographic>(&projection)) camera_->size = o->width;
}

Mat4 ViewCamera2d::world_transform() const {
  // Normalised here, so the stored up vector may have another length: up (0, 2) gives u = (0, 1),
  // hence x axis (1, 0, 0) and y axis (0, 1, 0).
  const Vec3 u = mathlib::normalize_or_zero(Vec3{camera_->up.x, camera_->up.y, 0.0f});
  return transform_from({u.y, -u.x, 0.0f}, {u.x, u.y, 0.0f}, {0.0f, 0.0f, 1.0f}, position());
}

Mat4 ViewCamera2d::view_matrix() const {
  // The inverse of the world transform: its axes become rows, and the
  // translation is taken back along them.
  const Mat4 w = world_transform();
  // Swapping rows and columns inverts the rotation only while the axes are perpendicular and of
  // unit length; scale in the world transform would break it.
  const Vec3 x = column(w, 0), y = column(w, 1), z = column(w, 2), t = column(w, 3);
  Mat4 v;
  v.cols[0] = {x.x, y.x, z.x, 0.0f};
  v.cols[1] = {x.y, y.y, z.y, 0.0f};
  v.cols[2] = {x.z, y.z, z.z, 0.0f};
  v.cols[3] = {-mathlib::dot(x, t), -mathlib::dot(y, t), -mathlib::dot(z, t), 1.0f};
  return v;
}

Mat4 ViewCamera2d::projection_matrix(std::uint32_t width, std::uint32_t height) const {
  return camera_->projection_matrix(viewport_of(width, height));
}

Vec3 ViewCamera2d::ray_origin(float x, float y, std::uint32_t width, std::uint32_t height) const {
  return camera_->ray_origin({x, y}, viewport_of(width, height));
}

Mat4 ViewCamera2d::view_projection(std::uint32_t width, std::uint32_t height) const {
  return projection_matrix(width, height) * view_matrix();
}

Basis ViewCamera2d::basis() const {
  const Vec3 u = mathlib::normalize_or_zero(Vec3{camera_->up.x, camera_->up.y, 0.0f});
  // Forward is -z, the opposite of the z axis in world_transform, which points back at the viewer.
  return {{u.y, -u.x, 0.0f}, u, {0.0f, 0.0f, -1.0f}};
}

// ---------------------------------------------------------------- navigable 2D

void NavigableCamera2d::set_world_transform(const Mat4& transform) {
  const Vec3 t = column(transform, 3);
  const Vec3 up = mathlib::normalize_or_zero(Vec3{transform.cols[1].x, transform.cols[1].y, 0.0f});
  // Tested before either field is written, so a refused transform leaves position and up as they
  // were.
  if (!std::isfinite(t.x) || !std::isfinite(t.y)) return;
  camera_->position = {t.x, t.y};
  camera_->up = {up.x, up.y};
}

void NavigableCamera2d::rotate_about_origin(Vec3 axis, float angle) {
  // Written as a negated comparison so that a NaN axis is refused too.
  if (!(std::fabs(axis.z) > 0.1f)) return;
  const float c = std::cos(angle), s = std::sin(angle);
  const mathlib::Vec2 u = camera_->up;
  // A counter-clockwise turn: up (0, 1) turned by a quarter circle becomes (-1, 0).
  const mathlib::Vec2 turned{u.x * c - u.y * s, u.x * s + u.y * c};
  if (!std::isfinite(turned.x) || !std::isfinite(turned.y)) return;
  camera_->up = turned;
}

}  // namespace camera
