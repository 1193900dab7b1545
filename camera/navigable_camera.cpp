#include "camera/navigable_camera.hpp"

#include <cmath>
#include <variant>

#include "camera/rotation.hpp"
#include "toolkit/core/diagnostics.hpp"

namespace camera {

using mathlib::camera::Orthographic;
using mathlib::camera::Perspective;

void warn_non_finite_camera_position() {
  toolkit::core::print_line(toolkit::core::Stream::Out,
                                     "Warning: Attempted to set camera position to NaN. Operation aborted.");
}

float navigation_aspect(std::uint32_t width, std::uint32_t height) {
  const float aspect = static_cast<float>(width) / static_cast<float>(height);
  return std::isnormal(aspect) && aspect > 0.0f ? aspect : 1.0f;
}

namespace {

// Stores a pose: forward normalised (or zero), up the `y` axis normalised. A
// pose with any non-finite part is refused with the warning line and the
// camera keeps its previous one.
void set_pose(ViewCamera& camera, Vec3 position, Vec3 forward, Vec3 y) {
  forward = mathlib::normalize_or_zero(forward);
  const Vec3 up = y / mathlib::length(y);
  if (!is_finite(position) || !is_finite(forward) || !is_finite(up)) {
    warn_non_finite_camera_position();
    return;
  }
  camera.set_position(position);
  camera.set_forward(forward);
  camera.set_up(up);
}

}  // namespace

Mat4 NavigableCamera::world_transform() const {
  // The view's rotation is orthonormal: its rows are the camera axes.
  const Mat4 v = camera().view_matrix();
  const Vec3 right{v.at(0, 0), v.at(0, 1), v.at(0, 2)};
  const Vec3 up{v.at(1, 0), v.at(1, 1), v.at(1, 2)};
  const Vec3 back{v.at(2, 0), v.at(2, 1), v.at(2, 2)};
  return transform_from(right, up, back, camera().position());
}

void NavigableCamera::set_world_transform(const Mat4& transform) {
  set_pose(camera_mut(), column(transform, 3), -column(transform, 2), column(transform, 1));
}

void NavigableCamera::rotate_about_origin(Vec3 axis, float angle) {
  const Mat4 m = world_transform();
  const Vec3 world_axis = mathlib::normalize_or_zero(mathlib::transform_vector(m, axis));
  const mathlib::Mat3 r = axis_rotation(world_axis, angle);
  const Vec3 o = origin();
  set_pose(camera_mut(), o + r * (camera().position() - o), -(r * column(m, 2)), r * column(m, 1));
}

Ray NavigableCamera::pick_ray(float x, float y, std::uint32_t width, std::uint32_t height) const {
  return {camera().ray_origin(x, y, width, height), camera().ray_direction(x, y, width, height)};
}

void NavigableCamera::enter_temporary_orthographic(Vec3 pivot, float aspect) {
  std::optional<ProjectionType>* saved = saved_projection();
  if (saved == nullptr || saved->has_value()) return;
  const ProjectionType current = projection();
  const auto* perspective = std::get_if<Perspective>(&current);
  if (perspective == nullptr) return;
  // The field of view is vertical and the orthographic size a width: the
  // pivot's plane shows 2 d tan(f / 2) vertically, times the aspect across.
  const float depth = mathlib::dot(pivot - position(), forward());
  const float width = std::tan(perspective->fov_y / 2.0f) * 2.0f * depth * aspect;
  if (!(width > 0.0f) || !std::isfinite(width)) return;
  *saved = current;
  set_projection(Orthographic{width});
}

void NavigableCamera::leave_temporary_orthographic(float aspect) {
  std::optional<ProjectionType>* saved = saved_projection();
  if (saved == nullptr || !saved->has_value()) return;
  const ProjectionType restored = **saved;
  saved->reset();
  const ProjectionType current = projection();
  const auto* perspective = std::get_if<Perspective>(&restored);
  const auto* orthographic = std::get_if<Orthographic>(&current);
  if (perspective != nullptr && orthographic != nullptr) {
    // Stand where the origin's plane shows the orthographic width.
    const float t = std::tan(perspective->fov_y / 2.0f);
    const float d = mathlib::dot(origin() - position(), forward()) - orthographic->width / (2.0f * t * aspect);
    const Vec3 moved = position() + forward() * d;
    if (is_finite(moved)) {
      set_position(moved);
    } else {
      warn_non_finite_camera_position();
    }
  }
  set_projection(restored);
}

bool NavigableCamera::has_temporary_orthographic() const {
  const std::optional<ProjectionType>* saved = saved_projection();
  return saved != nullptr && saved->has_value();
}

}  // namespace camera
