#pragma once

#include <cstdint>
#include <span>

#include "draw/shape_draw_list.hpp"
#include "mathlib/vec.hpp"

// The shape values the builders of `ShapeDrawList` take, in the list's own
// space: world space for the scene list, logical viewport units for the
// viewport list. Widths are logical pixels; colours four 8-bit channels, red
// in the lowest byte. Point slices are borrowed for the call.
namespace draw {

/// A circle in the plane through `centre` facing `normal`.
struct SceneCircle {
  mathlib::Vec3 centre;
  mathlib::Vec3 normal;
  float radius = 0;
  std::uint32_t width = 0;
  std::uint32_t outline_width = 0;
  float depth_test_bias = 0;
  std::uint32_t color = 0;
};

/// Segments from point pairs (also round points: `push_points_3d`), placed by
/// `model`.
struct SceneSegments {
  std::span<const mathlib::Vec3> points;
  mathlib::Mat4 model;
  std::uint32_t width = 0;
  std::uint32_t outline_width = 0;
  float depth_test_bias = 0;
  std::uint32_t color = 0;
};
using ScenePoints = SceneSegments;

struct ViewportCircle {
  float centre_x = 0;
  float centre_y = 0;
  float radius = 0;
  std::uint32_t width = 0;
  std::uint32_t outline_width = 0;
  std::uint32_t color = 0;
};

/// Separate segments from point pairs: a non-zero even number of points.
struct ViewportLines {
  std::span<const mathlib::Vec2> points;
  std::uint32_t width = 0;
  std::uint32_t outline_width = 0;
  std::uint32_t color = 0;
};

struct ViewportPolyline {
  std::span<const mathlib::Vec2> points;
  std::uint32_t width = 0;
  std::uint32_t outline_width = 0;
  std::uint32_t color = 0;
  bool closed = false;
  bool pixel_snap = true;
};

struct ViewportPoints {
  std::span<const mathlib::Vec2> points;
  /// Point diameter.
  std::uint32_t width = 0;
  std::uint32_t outline_width = 0;
  std::uint32_t color = 0;
};

/// A rectangle's outline.
struct ViewportRect {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
  std::uint32_t line_width = 0;
  std::uint32_t outline_width = 0;
  std::uint32_t color = 0;
};

struct ViewportFilledRect {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
  std::uint32_t color = 0;
};

/// The frame a scene circle lies in: t = normalise(n x (0, 1, 0)) and b =
/// normalise(n x t), or (1, 0, 0) and (0, 0, 1) when n runs along world up
/// (|n.y| > 0.9999).
struct CircleFrame {
  mathlib::Vec3 t;
  mathlib::Vec3 b;
};
CircleFrame circle_frame(mathlib::Vec3 normal);

}  // namespace draw
