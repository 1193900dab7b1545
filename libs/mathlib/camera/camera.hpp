#pragma once

#include "mathlib/camera/viewport.hpp"
#include "mathlib/vec.hpp"

#include <variant>

// The 3D viewport camera and what turns it into matrices, picking rays and
// pixel rectangles. Matrices are column-major on column vectors, right-handed,
// with depth 0 at `near` and 1 at `far`. Plain values and pure functions; any
// thread.
namespace mathlib::camera {

/// Perspective projection with a vertical field of view in radians.
struct Perspective {
  float fov_y = 0;
  friend constexpr bool operator==(Perspective, Perspective) = default;
};

/// Orthographic projection showing `width` world units across.
struct Orthographic {
  float width = 0;
  friend constexpr bool operator==(Orthographic, Orthographic) = default;
};

/// The projection of a `Camera`; the variant index is the stored kind
/// (0 perspective, 1 orthographic).
using ProjectionType = std::variant<Perspective, Orthographic>;

/// The orthonormal frame of a camera: `right` and `up` of unit length (or
/// zero for a zero `forward`), `forward` as stored on the camera.
struct ViewBasis {
  Vec3 right;
  Vec3 up;
  Vec3 forward;
};

/// A 3D viewport camera. The defaults are the program's default view: from
/// (0, 0, 5) looking along -Z with +Y up, a 32 degree field of view.
struct Camera {
  Vec3 position{0, 0, 5};
  /// Viewing direction; need not be of unit length.
  Vec3 forward{0, 0, -1};
  /// Reference up direction.
  Vec3 up{0, 1, 0};
  float near = 0.01f;
  float far = 100.0f;
  ProjectionType projection = Perspective{0.5585053f};

  friend bool operator==(const Camera&, const Camera&) = default;

  /// The frame (right, up, forward). A reference up that is zero or parallel
  /// to `forward` is replaced by world up (0, 1, 0), or world x (1, 0, 0)
  /// when `forward` is parallel to world up; a zero `forward` gives zero
  /// right and up.
  ViewBasis view_basis() const;

  /// Right-handed look-at from `position` along `forward` with `up`.
  /// Degenerate input never yields NaN: when `up` is zero or parallel to
  /// `forward` the side axis comes from the same world-axis fallback as
  /// `view_basis`, and when `forward` is zero the result is only the
  /// translation by -`position`.
  Mat4 view_matrix() const;

  /// The projection for `viewport` (aspect = width / height, 1 when the
  /// height is 0). An orthographic view is `width` wide and width / aspect
  /// high, centred on the camera.
  Mat4 projection_matrix(Viewport viewport) const;

  /// projection_matrix(viewport) * view_matrix().
  Mat4 view_projection_matrix(Viewport viewport) const;

  /// Origin of the picking ray through `pixel`: the camera position for a
  /// perspective camera, a point on the view plane for an orthographic one.
  Vec3 ray_origin(Vec2 pixel, Viewport viewport) const;

  /// Direction of the picking ray through `pixel`: unit length for a
  /// perspective camera (zero when `forward` is zero), `forward` as stored
  /// for an orthographic one.
  Vec3 ray_direction(Vec2 pixel, Viewport viewport) const;

  /// The point under `pixel` at the same depth along `forward` as `point`.
  /// Returns `point` itself when `forward` is zero or the pixel's ray runs
  /// perpendicular to `forward`.
  Vec3 point_at_depth(Vec3 point, Vec2 pixel, Viewport viewport) const;

  /// The pixels covered by the sphere (`centre`, `radius`) on screen, from 16
  /// samples of the circle that faces the camera. An empty viewport gives
  /// (0, 0, 0, 0); when no sample projects, a 2 x 2 pixel rectangle around the
  /// projected centre.
  PixelRect sphere_pixel_rect(Viewport viewport, Vec3 centre, float radius) const;
};

/// World units per viewport pixel at `point` (how long a one-pixel length
/// drawn there is in the world): 0 for a viewport whose width is 0 or less;
/// orthographic: the view's width / viewport width; perspective: with f the
/// camera's forward as stored (`view_basis`), 0 when |f|^2 < 1e-6 or the
/// depth f . (point - position) is not above 0, otherwise depth x aspect x
/// 2 tan(fov / 2) / viewport width. A length of L pixels is L times this in
/// the world; a world length w is w / this pixels (0 when this is 0).
float world_units_per_pixel(const Camera& camera, Vec3 point, Viewport viewport);

/// As `Camera::sphere_pixel_rect` for the view-projection matrix
/// `view_projection`, sampling 16 points on each of the sphere's three great
/// circles in the world axis planes.
PixelRect sphere_pixel_rect_with_matrix(const Mat4& view_projection, Viewport viewport, Vec3 centre,
                                        float radius);

}  // namespace mathlib::camera
