#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "mathlib/camera/camera.hpp"
#include "mathlib/vec.hpp"

// The overlay shapes of one viewport for one frame: lines, polylines, loops,
// circles, round points, filled quads and triangles, each one 112-byte
// record plus a run of points in a shared vertex list. The GPU draws every
// record as one instance whose triangles the vertex program makes from the
// record and its points. Sections: the record; views; the list.
namespace draw {

// ---------------------------------------------------------------- the record

/// What a record draws. Stable numbers (the programs switch on them).
enum class DrawMode : std::uint32_t {
  Circle = 0,     ///< closed loop through 128 points of the unit circle (made by the program)
  Strip = 1,      ///< open polyline
  Loop = 2,       ///< closed polyline
  Segments = 3,   ///< separate segments from point pairs
  Points = 4,     ///< round points
  Quad = 5,       ///< filled quad from four points
  Triangles = 6,  ///< filled triangles, three points each
};

/// One shape as the programs read it (storage array stride 112 bytes; the
/// CPU writes the same bytes).
struct ParamsData {
  /// Model to clip transform of the shape's points, column-major.
  std::array<float, 16> xform_projection{};
  /// Four 8-bit channels, red in the lowest byte; read as premultiplied.
  std::uint32_t color = 0;
  /// Index of the shape's first point in the vertex list.
  std::uint32_t base_vertex = 0;
  std::uint32_t vertex_count = 0;
  std::uint32_t draw_mode = 0;
  /// Line width or point diameter, device pixels.
  std::uint32_t width = 0;
  /// Black outline added on each side, device pixels.
  std::uint32_t outline_width = 0;
  /// Negative: no depth test; zero or more: depth test with this bias in
  /// linear depth units (scene list only).
  float depth_test_bias = 0.0f;
  /// Not read by the programs: the shape's triangle count, which the draw
  /// uses (3 vertices each).
  std::uint32_t _padding = 0;
  /// Non-zero: line end points snap to the pixel grid.
  std::uint32_t pixel_snap_enabled = 0;
  std::uint32_t _pad1 = 0;
  std::uint32_t _pad2 = 0;
  std::uint32_t _pad3 = 0;

  friend bool operator==(const ParamsData&, const ParamsData&) = default;
};
static_assert(sizeof(ParamsData) == 112, "ParamsData is a 112-byte GPU record");
static_assert(offsetof(ParamsData, color) == 64 && offsetof(ParamsData, depth_test_bias) == 88 &&
                  offsetof(ParamsData, _padding) == 92 && offsetof(ParamsData, pixel_snap_enabled) == 96,
              "ParamsData field offsets");

/// A transform as the 16 column-major floats of a record.
std::array<float, 16> to_floats(const mathlib::Mat4& m);

// ---------------------------------------------------------------- views

/// Which points a list holds: world positions of the scene (drawn with the
/// camera, hidden behind the scene's depth where asked) or logical positions
/// in the viewport (origin top-left, y down, no depth test).
enum class ShapeListKind : std::uint8_t { Scene, Viewport };

/// The viewport a viewport list draws into: its size in logical units and
/// the display scale (device pixels per logical unit).
struct ViewportView {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  float display_scale = 1.0f;
};

/// The view a scene list draws with: the viewport size in pixels, the camera
/// and the display scale.
struct SceneView {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  mathlib::camera::Camera camera;
  float display_scale = 1.0f;
};

/// The viewport list's transform: a point (x, y) in logical units lands at
/// clip (2x / width - 1, 1 - 2y / height, 0.5).
mathlib::Mat4 viewport_transform(const ViewportView& view);
/// The scene list's transform: the camera's reversed-depth projection times
/// its view.
mathlib::Mat4 scene_transform(const SceneView& view);

/// A device width from a logical one: width x scale rounded half away from
/// zero, negative values 0, values beyond the 32-bit range its largest value.
std::uint32_t device_width(std::uint32_t width, float display_scale);

// ---------------------------------------------------------------- the list

struct SceneCircle;
struct SceneSegments;
struct ViewportCircle;
struct ViewportLines;
struct ViewportPolyline;
struct ViewportPoints;
struct ViewportRect;
struct ViewportFilledRect;

/// One viewport's shapes of one kind for one frame. Appending sets `changed`;
/// the owner uploads records and points when it is set and clears it. The
/// builders of the other kind's shapes are broken invariants on a list.
/// Main thread.
class ShapeDrawList {
 public:
  explicit ShapeDrawList(ShapeListKind kind) : kind_(kind) {}

  ShapeListKind kind() const { return kind_; }
  /// Floats per point: 4 for the scene list (x, y, z and an unread 0), 2 for
  /// the viewport list.
  std::size_t point_stride() const { return kind_ == ShapeListKind::Scene ? 4 : 2; }

  /// Sets the view the following shapes are built for.
  void set_view(const ViewportView& view);
  void set_view(const SceneView& view);
  /// The view transform of the shapes (the viewport or scene transform).
  const mathlib::Mat4& view_transform() const { return transform_; }
  float display_scale() const { return display_scale_; }

  /// Empties the records and points (and sets `changed`).
  void clear();

  const std::vector<ParamsData>& records() const { return records_; }
  /// The points, `point_stride()` floats each.
  const std::vector<float>& vertices() const { return vertices_; }
  std::uint32_t point_count() const { return static_cast<std::uint32_t>(vertices_.size() / point_stride()); }
  std::span<const std::byte> record_bytes() const { return std::as_bytes(std::span(records_)); }
  std::span<const std::byte> vertex_bytes() const { return std::as_bytes(std::span(vertices_)); }

  bool changed = false;

  // Builders (shape_canvas_shapes.cpp): one record each, points appended in
  // order; widths in logical pixels, converted by the display scale.
  void push_circle_3d(const SceneCircle& circle);
  void push_segments_3d(const SceneSegments& segments);
  void push_points_3d(const SceneSegments& points);
  /// A closed polyline through the points (at least 2, else nothing).
  void push_loop_3d(const SceneSegments& loop);
  void push_circle(const ViewportCircle& circle);
  /// A non-zero even number of points, else the program ends with
  /// "ViewportLines requires a non-zero even number of points.".
  void push_lines(const ViewportLines& lines);
  /// Fewer than 2 points append nothing.
  void push_polyline(const ViewportPolyline& polyline);
  void push_points(const ViewportPoints& points);
  void push_rect_outline(const ViewportRect& rect);
  void push_filled_rect(const ViewportFilledRect& rect);

 private:
  struct Shape {
    mathlib::Mat4 model;
    DrawMode mode;
    std::uint32_t vertex_count;
    std::uint32_t triangle_count;
    std::uint32_t width;
    std::uint32_t outline_width;
    float depth_test_bias;
    bool pixel_snap;
    std::uint32_t color;
  };
  void expect(ShapeListKind kind, const char* builder) const;
  void append(const Shape& shape, std::span<const float> points);

  ShapeListKind kind_;
  mathlib::Mat4 transform_;
  float display_scale_ = 1.0f;
  std::vector<ParamsData> records_;
  std::vector<float> vertices_;
};

}  // namespace draw
