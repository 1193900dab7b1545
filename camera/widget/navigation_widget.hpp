#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "mathlib/vec.hpp"
#include "toolkit/core/widget.hpp"

// The camera navigation widget: the three world axes as the panel's camera
// sees them, with a handle at each end. Dragging it orbits the camera,
// clicking a handle asks for a view along that axis. It never changes the
// camera itself: it reads the camera through a function of the application
// and reports everything as messages that a second function builds.
namespace camera::widget {

/// What the widget reports. Stable kind numbers.
struct NavigationWidgetEvent {
  enum class Kind : std::uint8_t { Begin = 0, Drag = 1, End = 2, Snap = 3 };
  Kind kind = Kind::Begin;
  /// Begin and End: the pointer track of the drag.
  std::uint8_t track = 0;
  /// Drag: the pointer's move, pixels.
  mathlib::Vec2 delta;
  /// Snap: the axis (0 X, 1 Y, 2 Z), whether to look along its negative
  /// direction, and whether the view becomes orthographic.
  std::uint8_t axis = 0;
  bool look_along_negative = false;
  bool orthographic = false;

  static NavigationWidgetEvent begin(std::uint8_t track);
  static NavigationWidgetEvent drag(mathlib::Vec2 delta);
  static NavigationWidgetEvent end(std::uint8_t track);
  static NavigationWidgetEvent snap(std::uint8_t axis, bool look_along_negative, bool orthographic);

  friend bool operator==(const NavigationWidgetEvent&, const NavigationWidgetEvent&) = default;
};

/// Yields the panel camera's world transform (camera to world) from the
/// application state, or none when the panel has no camera. Shared.
using CameraSource = std::shared_ptr<const std::function<std::optional<mathlib::Mat4>(toolkit::core::AppState*)>>;
/// Turns an event into an application message. Shared.
using MessageFactory =
    std::shared_ptr<const std::function<std::unique_ptr<toolkit::core::Message>(const NavigationWidgetEvent&)>>;

/// What the application chooses for the widget.
struct NavigationWidgetStyle {
  /// X, Y and Z colours as RGB bytes, red in the lowest byte; alpha is forced
  /// to 255.
  std::array<std::uint32_t, 3> axis_colors{};
  /// Axis line width and positive handle radius, logical units (1/256 px).
  std::int32_t line_width = 2 * 256;
  std::int32_t handle_radius = 8 * 256;
  /// Copied into snap events.
  bool orthographic_on_snap = false;
};

/// An end of an axis on screen.
struct AxisEnd {
  std::uint8_t axis = 0;   ///< 0 X, 1 Y, 2 Z
  bool positive = true;
  mathlib::Vec2 position;  ///< pixels from the widget's top-left corner
  float depth = 0;         ///< larger is nearer to the viewer
};

/// The six ends for a `width` x `height` pixel widget under `view` (the
/// camera's world transform), in the order +X, -X, +Y, -Y, +Z, -Z: each axis
/// seen in view space from the centre, 0.32 min(width, height) long, y up.
std::array<AxisEnd, 6> axis_ends(const mathlib::Mat4& view, float width, float height);

/// The end hit at `p`: a positive end within radius + 4 pixels, a negative
/// one within radius x 0.71428573 + 4; the nearest wins, earlier ends on ties.
std::optional<AxisEnd> hit_end(const std::array<AxisEnd, 6>& ends, mathlib::Vec2 p, float radius);

/// The widget. Main thread.
class NavigationWidget final : public toolkit::core::Widget {
 public:
  /// `view` is the camera's world transform when the widget is built; the
  /// widget refreshes it from `source` whenever it sees the application
  /// state.
  NavigationWidget(CameraSource source, MessageFactory factory, NavigationWidgetStyle style,
                   const mathlib::Mat4& view = {});

  std::unique_ptr<toolkit::core::Widget> clone_box() const override;
  toolkit::core::NodeProperties properties(const toolkit::core::ToolkitContext& ctx) override;
  void reuse_state(toolkit::core::Widget& previous) override;
  void tick(toolkit::core::EventContext& ctx, toolkit::core::Duration dt) override;
  toolkit::core::PointerResult on_pointer(toolkit::core::EventContext& ctx,
                                          const toolkit::core::PointerEvent& e) override;
  void on_gesture(toolkit::core::EventContext& ctx, const toolkit::core::GestureEvent& e) override;
  void on_hover(toolkit::core::EventContext& ctx, float x, float y) override;
  /// The pointing hand while a handle is hovered, else the crosshair.
  std::uint32_t cursor() const override;
  void draw(toolkit::draw::Painter& painter, int active) const override;

  bool is_dragging() const { return dragging_; }
  const mathlib::Mat4& view() const { return view_; }
  /// The hovered handle, or none.
  std::optional<std::pair<bool, std::uint8_t>> hovered() const;

 private:
  // Refreshes the view transform from the camera source; true when it changed.
  bool refresh(toolkit::core::EventContext& ctx);
  std::optional<AxisEnd> hit(const toolkit::core::EventContext& ctx, mathlib::Vec2 p) const;
  void send(toolkit::core::EventContext& ctx, const NavigationWidgetEvent& event) const;

  mathlib::Mat4 view_;
  CameraSource source_;
  MessageFactory factory_;
  NavigationWidgetStyle style_;
  bool dragging_ = false;
  std::uint8_t drag_track_ = 0;
  std::uint8_t hovered_end_ = 2;   // 0 negative, 1 positive, 2 none
  std::uint8_t hovered_axis_ = 0;  // 0 X, 1 Y, 2 Z
};

}  // namespace camera::widget
