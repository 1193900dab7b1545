/*
 * Builds the matrices that take a 3D camera's view to clip space with depth running from 1 at the
 * near plane to 0 at the far plane, choosing the form by the projection held in the variant and
 * multiplying it onto the camera's view matrix.
 */
#include "camera/projection.hpp"

#include <cmath>
#include <variant>

namespace camera {

float viewport_aspect(std::uint32_t width, std::uint32_t height) {
  if (height == 0) return 1.0f;
  return static_cast<float>(width) / static_cast<float>(height);
}

mathlib::Mat4 reversed_depth_projection(const mathlib::camera::ProjectionType& projection, float near, float far,
                                        float aspect) {
  mathlib::Mat4 m;
  const float depth = far - near;
  if (const auto* p = std::get_if<mathlib::camera::Perspective>(&projection)) {
    const float half = p->fov_y / 2.0f;
    const float h = std::cos(half) / std::sin(half);
    m.cols[0] = {h / aspect, 0.0f, 0.0f, 0.0f};
    m.cols[1] = {0.0f, h, 0.0f, 0.0f};
    // With w = -z, a point at z = -near gets near (far - near) / depth = near, which divides to 1;
    // at z = -far the two terms cancel to 0.
    m.cols[2] = {0.0f, 0.0f, near / depth, -1.0f};
    m.cols[3] = {0.0f, 0.0f, near * far / depth, 0.0f};
  } else {
    const float w = std::get<mathlib::camera::Orthographic>(projection).width;
    m.cols[0] = {2.0f / w, 0.0f, 0.0f, 0.0f};
    m.cols[1] = {0.0f, 2.0f * aspect / w, 0.0f, 0.0f};
    // Here w stays 1, so depth is linear: (z + far) / depth.
    m.cols[2] = {0.0f, 0.0f, 1.0f / depth, 0.0f};
    m.cols[3] = {0.0f, 0.0f, far / depth, 1.0f};
  }
  return m;
}

mathlib::Mat4 reversed_depth_view_projection(const mathlib::camera::Camera& camera, std::uint32_t width,
                                             std::uint32_t height) {
  return reversed_depth_projection(camera.projection, camera.near, camera.far, viewport_aspect(width, height)) *
         camera.view_matrix();
}

}  // namespace camera
