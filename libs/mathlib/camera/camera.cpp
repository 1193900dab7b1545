#include "mathlib/camera/camera.hpp"

#include "mathlib/camera/screen_bounds.hpp"

#include <cmath>

namespace mathlib::camera {
namespace {

constexpr float kTinySquared = 1e-6f;

// Side axis for a unit or non-zero `forward` whose reference up is unusable:
// world up, or world x when `forward` itself runs along world up.
Vec3 fallback_side_axis(Vec3 forward) {
  Vec3 world_up{0, 1, 0};
  Vec3 side = cross(forward, world_up);
  Vec3 reference = dot(side, side) > kTinySquared ? world_up : Vec3{1, 0, 0};
  return normalize_or_zero(cross(forward, reference));
}

}  // namespace

ViewBasis Camera::view_basis() const {
  if (dot(forward, forward) < kTinySquared) return {{}, {}, forward};
  Vec3 reference = dot(up, up) >= kTinySquared ? up / length(up) : Vec3{0, 1, 0};
  Vec3 right = normalize_or_zero(cross(forward, reference));
  if (dot(right, right) < kTinySquared) right = fallback_side_axis(forward);
  return {right, normalize_or_zero(cross(right, forward)), forward};
}

Mat4 Camera::view_matrix() const {
  Vec3 eye = position;
  Vec3 target = position + forward;
  Vec3 dir = target - eye;
  float dir_len = length(dir);
  Mat4 m;
  if (!(dir_len > 0.0f) || !std::isfinite(dir_len)) {
    // No viewing direction: keep only the move to the eye so the matrix
    // stays finite.
    m.cols[3] = {-eye.x, -eye.y, -eye.z, 1.0f};
    return m;
  }
  Vec3 f = dir / dir_len;
  Vec3 side = cross(f, up);
  float side_len = length(side);
  // An `up` that is zero or parallel to the view would divide by zero here;
  // use the same world-axis fallback as the view basis instead.
  Vec3 s = side_len > 0.0f && std::isfinite(side_len) ? side / side_len : fallback_side_axis(f);
  Vec3 u = cross(s, f);
  m.cols[0] = {s.x, u.x, -f.x, 0.0f};
  m.cols[1] = {s.y, u.y, -f.y, 0.0f};
  m.cols[2] = {s.z, u.z, -f.z, 0.0f};
  m.cols[3] = {-dot(s, eye), -dot(u, eye), dot(f, eye), 1.0f};
  return m;
}

Mat4 Camera::projection_matrix(Viewport viewport) const {
  float aspect = viewport.aspect();
  Mat4 m;
  if (const auto* p = std::get_if<Perspective>(&projection)) {
    float half = p->fov_y / 2.0f;
    float c = std::cos(half) / std::sin(half);
    m.cols[0] = {c / aspect, 0.0f, 0.0f, 0.0f};
    m.cols[1] = {0.0f, c, 0.0f, 0.0f};
    m.cols[2] = {0.0f, 0.0f, far / (near - far), -1.0f};
    m.cols[3] = {0.0f, 0.0f, near * far / (near - far), 0.0f};
  } else {
    float width = std::get<Orthographic>(projection).width;
    float height = width / aspect;
    m.cols[0] = {2.0f / width, 0.0f, 0.0f, 0.0f};
    m.cols[1] = {0.0f, 2.0f / height, 0.0f, 0.0f};
    m.cols[2] = {0.0f, 0.0f, 1.0f / (near - far), 0.0f};
    m.cols[3] = {0.0f, 0.0f, near / (near - far), 1.0f};
  }
  return m;
}

Mat4 Camera::view_projection_matrix(Viewport viewport) const {
  return projection_matrix(viewport) * view_matrix();
}

Vec3 Camera::ray_origin(Vec2 pixel, Viewport viewport) const {
  const auto* ortho = std::get_if<Orthographic>(&projection);
  if (ortho == nullptr) return position;
  // Every pixel of an empty viewport maps to the centre. The view's height
  // there, width / aspect, is not finite for a zero width (aspect 0), and
  // 0 times it would make the whole ray not a number.
  if (viewport.is_empty()) return position;
  Vec2 ndc = pixel_to_ndc(pixel, viewport);
  ViewBasis basis = view_basis();
  float width = ortho->width;
  return position + basis.right * (ndc.x * width * 0.5f) +
         basis.up * (ndc.y * (width / viewport.aspect()) * 0.5f);
}

Vec3 Camera::ray_direction(Vec2 pixel, Viewport viewport) const {
  const auto* persp = std::get_if<Perspective>(&projection);
  if (persp == nullptr) return forward;
  Vec2 ndc = pixel_to_ndc(pixel, viewport);
  float t = std::tan(persp->fov_y / 2.0f);
  ViewBasis basis = view_basis();
  return normalize_or_zero(basis.forward + basis.up * (ndc.y * t) +
                           basis.right * (ndc.x * viewport.aspect() * t));
}

Vec3 Camera::point_at_depth(Vec3 point, Vec2 pixel, Viewport viewport) const {
  ViewBasis basis = view_basis();
  if (dot(basis.forward, basis.forward) < kTinySquared) return point;
  float depth = dot(point - position, basis.forward);
  const auto* persp = std::get_if<Perspective>(&projection);
  if (persp == nullptr) return ray_origin(pixel, viewport) + basis.forward * depth;

  Vec2 ndc = pixel_to_ndc(pixel, viewport);
  float t = std::tan(persp->fov_y / 2.0f);
  Vec3 d = basis.forward + basis.right * (ndc.x * viewport.aspect() * t) + basis.up * (ndc.y * t);
  d = d / length(d);
  float den = dot(basis.forward, d);
  if (std::fabs(den) < kTinySquared) return point;
  return position + d * (depth / den);
}

PixelRect Camera::sphere_pixel_rect(Viewport viewport, Vec3 centre, float radius) const {
  Mat4 m = view_projection_matrix(viewport);
  // The circle of the sphere that faces the camera.
  Vec3 across = cross(up, forward);
  float across_len = length(across);
  Vec3 u;
  if (across_len > 0.0f && std::isfinite(across_len)) {
    u = across / across_len;
  } else {
    // `up` zero or parallel to the view: the basis fallback gives a finite
    // side axis (zero only for a zero `forward`).
    u = -view_basis().right;
  }
  Vec3 v = normalize_or_zero(cross(forward, u));
  ScreenBounds bounds(m, viewport);
  for (int i = 0; i < 16; ++i) {
    float a = static_cast<float>(i) * 0.0625f * 6.2831855f;
    bounds.add(centre + (u * std::cos(a) + v * std::sin(a)) * radius);
  }
  return bounds.finish(centre);
}

PixelRect sphere_pixel_rect_with_matrix(const Mat4& view_projection, Viewport viewport, Vec3 centre,
                                        float radius) {
  ScreenBounds bounds(view_projection, viewport);
  for (int i = 0; i < 16; ++i) {
    float a = static_cast<float>(i) * 0.0625f * 6.2831855f;
    float c = std::cos(a) * radius;
    float s = std::sin(a) * radius;
    bounds.add(centre + Vec3{c, s, 0.0f});
    bounds.add(centre + Vec3{c, 0.0f, s});
    bounds.add(centre + Vec3{0.0f, c, s});
  }
  return bounds.finish(centre);
}

float world_units_per_pixel(const Camera& camera, Vec3 point, Viewport viewport) {
  if (viewport.width <= 0) return 0.0f;
  const float width = static_cast<float>(viewport.width);
  if (const auto* ortho = std::get_if<Orthographic>(&camera.projection)) return ortho->width / width;
  const Vec3 forward = camera.view_basis().forward;
  const float depth = dot(forward, point - camera.position);
  if (dot(forward, forward) < 1e-6f || !(depth > 0.0f)) return 0.0f;
  const float fov = std::get<Perspective>(camera.projection).fov_y;
  return depth * viewport.aspect() * 2.0f * std::tan(fov / 2.0f) / width;
}

}  // namespace mathlib::camera
