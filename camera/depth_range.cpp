#include "camera/depth_range.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

namespace camera {

bool camera_scene_depth_range(CameraScene& scene) {
  const std::optional<Bounds> bounds = scene.scene_bounds();
  if (!bounds) return false;
  ViewCamera& camera = scene.camera().camera_mut();
  const Mat4 view = camera.view_matrix();
  float zmin = INFINITY, zmax = -INFINITY;
  for (int corner = 0; corner < 8; ++corner) {
    const Vec3 p{(corner & 1) ? bounds->max.x : bounds->min.x, (corner & 2) ? bounds->max.y : bounds->min.y,
                 (corner & 4) ? bounds->max.z : bounds->min.z};
    const float z = mathlib::transform_point(view, p).z;
    // Bounds or a camera with non-finite values must not reach the camera.
    if (!std::isfinite(z)) return false;
    zmin = std::min(zmin, z);
    zmax = std::max(zmax, z);
  }
  // The camera looks along -z: zmax belongs to the nearest corner.
  float near = -zmax;
  float far = -zmin;
  if (std::holds_alternative<mathlib::camera::Orthographic>(camera.projection()) && zmax > -1.0f) {
    // Part of the box is closer than one unit or behind the camera: an
    // orthographic view can step back without changing what it shows.
    const float k = zmax + 1.0f;
    camera.set_position(camera.position() - camera.forward() * k);
    near = k - zmax;
    far = k - zmin;
  }
  near = std::max(near, far * 0.0001f);
  near = std::max(near, 0.0001f);
  far = std::max(far, near + 1.0f);
  if (!std::isfinite(near) || !std::isfinite(far)) return false;
  if (!camera.set_near_far(near, far)) return false;
  scene.notify_camera_changed();
  return true;
}

}  // namespace camera
