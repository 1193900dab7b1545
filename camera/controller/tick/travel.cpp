/*
 * Moves the camera smoothly from one pose to another. Framing a box computes the target pose and
 * stores it with the current one as the travel state; each frame then blends the two by elapsed
 * time until the target is set and the state returns to idle.
 */
#include <chrono>
#include <cmath>
#include <variant>

#include "camera/controller/controller.hpp"
#include "camera/rotation.hpp"

namespace camera::controller {

using mathlib::camera::Orthographic;
using mathlib::camera::Perspective;

namespace {

float seconds(Duration d) { return std::chrono::duration<float>(d).count(); }

}  // namespace

bool CameraController::tick_travel(CameraScene& scene, Duration time_step) {
  Travel& travel = std::get<Travel>(state);
  travel.elapsed = add_durations(travel.elapsed, time_step);
  NavigableCamera& camera = scene.camera();
  // The last step sets the stored target itself, so no rounding from the blend remains. Both
  // values are read before the state is replaced, which destroys `travel`.
  if (travel.elapsed >= travel_duration) {
    camera.set_world_transform(travel.target);
    camera.set_origin(travel.target_origin);
    scene.set_navigation(NavigationKind::Ended);
    state = Idle{};
    return true;
  }
  const float t = seconds(travel.elapsed) / seconds(travel_duration);
  // Eases in and out, with zero speed at both ends: a quarter of the way through the time, s is
  // 0.156; halfway, 0.5.
  const float s = t * t * (3.0f - 2.0f * t);
  // Blending the parts separately keeps the rotation a rotation, which mixing matrix entries would
  // not.
  const Decomposed from = decompose(travel.start);
  const Decomposed to = decompose(travel.target);
  Decomposed now;
  now.scale = from.scale + (to.scale - from.scale) * s;
  now.rotation = slerp(from.rotation, to.rotation, s);
  now.translation = from.translation + (to.translation - from.translation) * s;
  camera.set_world_transform(compose(now));
  camera.set_origin(travel.start_origin + (travel.target_origin - travel.start_origin) * s);
  return true;
}

void CameraController::frame_bounds(CameraScene& scene, Vec3 min, Vec3 max) {
  NavigableCamera& camera = scene.camera();
  const Vec3 centre = (min + max) * 0.5f;
  const float radius = mathlib::length(max - min) * 0.5f;
  const Mat4 m = camera.world_transform();
  const Vec3 origin = camera.origin();
  const Vec3 f = mathlib::normalize_or_zero(-column(m, 2));
  float distance = radius;
  const ProjectionType projection = camera.projection();
  if (const auto* p = std::get_if<Perspective>(&projection)) {
    // With radius 1 and a 90 degree field of view the distance is 1.2.
    distance = 1.2f * radius / std::tan(p->fov_y / 2.0f);
  } else {
    const ViewportSize size = scene.viewport_size();
    const float w = size.width < 2 ? 1.0f : static_cast<float>(size.width);
    const float h = size.height < 2 ? 1.0f : static_cast<float>(size.height);
    const float aspect = std::isnormal(w / h) && w / h > 0.0f ? w / h : 1.0f;
    const Vec3 extent = max - min;
    // Length of the box's shadow on an axis: extent (2, 1, 1) along (0.6, 0.8, 0) gives 1.2 + 0.8
    // = 2.
    auto across = [&extent](Vec3 axis) {
      const Vec3 a = mathlib::normalize_or_zero(axis);
      return std::fabs(a.x) * extent.x + std::fabs(a.y) * extent.y + std::fabs(a.z) * extent.z;
    };
    // The projection stores a width, so the vertical need is scaled by the aspect: 2 across and 3
    // up at aspect 2 gives 1.2 x 6 = 7.2.
    const float width = 1.2f * std::max(across(column(m, 0)), aspect * across(column(m, 1)));
    // A box without extent (a single point) keeps the narrowest view a zoom
    // allows instead of a width of 0, which would not project.
    if (std::isfinite(width)) camera.set_projection(Orthographic{std::max(width, 0.001f)});
  }
  // Replacing a running navigation sends no second `Started`, so the single `Ended` still pairs
  // up.
  if (is_idle()) scene.set_navigation(NavigationKind::Started);
  const Mat4 target = transform_from(column(m, 0), column(m, 1), column(m, 2), centre - f * distance);
  state = Travel{Duration{0}, m, target, origin, centre};
}

}  // namespace camera::controller
