#include "mathlib/camera/camera2d.hpp"

#include <cmath>

namespace mathlib::camera {

Mat4 Camera2D::projection_matrix(Viewport viewport) const {
  float hw = size / 2.0f;
  float hh = (size / viewport.aspect()) / 2.0f;
  Mat4 m;
  m.cols[0] = {1.0f / (2.0f * hw) * 2.0f, 0.0f, 0.0f, 0.0f};
  m.cols[1] = {0.0f, 1.0f / (2.0f * hh) * 2.0f, 0.0f, 0.0f};
  m.cols[2] = {0.0f, 0.0f, 1.0f, 0.0f};
  m.cols[3] = {-0.0f, -0.0f, 1.0f, 1.0f};
  return m;
}

Vec3 Camera2D::ray_origin(Vec2 pixel, Viewport viewport) const {
  // Every pixel of an empty viewport maps to the centre; the view's height,
  // size / aspect, is not finite for a zero width.
  if (viewport.is_empty()) return {position.x, position.y, 0.0f};
  Vec2 ndc = pixel_to_ndc(pixel, viewport);
  Vec3 u3 = normalize_or_zero(Vec3{up.x, up.y, 0.0f});
  Vec2 u{u3.x, u3.y};
  Vec2 r{u.y, -u.x};
  Vec2 point = position + r * (ndc.x * size * 0.5f) + u * (ndc.y * (size / viewport.aspect()) * 0.5f);
  return {point.x, point.y, 0.0f};
}

}  // namespace mathlib::camera
