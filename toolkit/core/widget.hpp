#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "toolkit/core/app_state.hpp"
#include "toolkit/core/context.hpp"
#include "toolkit/core/event_response.hpp"
#include "toolkit/core/input_event.hpp"
#include "toolkit/core/node.hpp"

namespace toolkit::draw {
class Painter;
}

namespace toolkit::core {

/// Answer of `Widget::on_pointer`: 0 ignored (the event goes on to the ancestors),
/// 1 and 3 handled (still goes on), 2 handled and stop, 4 and above capture.
enum class PointerResult : std::uint8_t { Ignored = 0, Handled = 1, Stop = 2, Handled3 = 3, Capture = 4 };

/// A clip rectangle for a node's children: edges relative to the node, fades in
/// the order x trailing, x leading, y trailing, y leading (0 = hard edge).
struct ClipSpec {
  Lu x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  Lu fade_x_trailing = 0, fade_x_leading = 0, fade_y_trailing = 0, fade_y_leading = 0;
};

/// What `Widget::report_viewport` receives once the node's layer has settled: the
/// application state, the resources, the node's layout record, the display scale
/// and the frame's list of viewport records, which the frame then hands one by one
/// to `AppState::set_viewport_rect`. Borrowed for the call.
struct ViewportContext {
  AppState* state = nullptr;
  const resources::ResourceDatabase* resources = nullptr;
  const NodeLayout* layout = nullptr;
  float scale = 1.0f;
  std::vector<ViewportRecord>* viewports = nullptr;

  /// Appends the record of the node's laid-out rectangle (absolute position to
  /// position + size, saturated to the logical range) for `panel`, which tells the
  /// application which of its viewport panels the rectangle belongs to.
  void report(std::uint64_t panel) const;
};

/// Persistent state a widget hands to its successor; type-identified by
/// `dynamic_cast` on the concrete state class.
class WidgetState {
 public:
  virtual ~WidgetState() = default;
};

/// Frame context handed to `Widget::frame_hook`.
struct FrameHookContext {
  AppState* state = nullptr;
  const NodeLayout* layout = nullptr;
};

/// The behaviour of one element kind. Every operation but `clone_box` has a default.
/// Main thread only.
class Widget {
 public:
  virtual ~Widget() = default;

  /// A new boxed copy.
  virtual std::unique_ptr<Widget> clone_box() const = 0;
  /// How the toolkit treats the node (defaults: see `NodeProperties`).
  virtual NodeProperties properties(const ToolkitContext& ctx) { (void)ctx; return {}; }
  /// A message addressed to the node.
  virtual void on_message(const Message& m) { (void)m; }
  /// A message addressed to the node; the answer is taken into effect at once.
  virtual EventResponse handle_message(const Message& m);
  /// New children for this frame, or none to keep the current ones.
  virtual std::optional<std::vector<Node>> build_children(const BuildContext& ctx) { (void)ctx; return std::nullopt; }
  /// The state to hand to a successor, or none.
  virtual std::shared_ptr<WidgetState> state() const { return nullptr; }
  /// Takes over state from the previous frame's widget at the same place when its
  /// `state` has this widget's state type.
  virtual void reuse_state(Widget& previous) { (void)previous; }
  /// Minimum size along the axis (0 x, 1 y), logical units.
  virtual Lu measure_min(const ToolkitContext& ctx, int axis) const { (void)ctx, (void)axis; return 0; }
  /// Preferred size along the axis.
  virtual Lu measure_preferred(const ToolkitContext& ctx, int axis) const { (void)ctx, (void)axis; return 0; }
  /// Measuring (`final` false) or sizing (`final` true) pass along an axis.
  virtual void layout_axis(LayoutCtx& ctx, int axis, bool final);
  /// Writes every child's relative position.
  virtual void place_children(LayoutCtx& ctx);
  /// Per-frame or scheduled work.
  virtual void tick(EventContext& ctx, Duration dt) { (void)ctx, (void)dt; }
  /// A pointer event along the node chain of its track.
  virtual PointerResult on_pointer(EventContext& ctx, const PointerEvent& e) { (void)ctx, (void)e; return PointerResult::Ignored; }
  /// True when the node takes the point for itself instead of its child (x, y in
  /// layer logical units).
  virtual bool intercepts_pointer(Lu x, Lu y, const NodeLayout& layout) const { (void)x, (void)y, (void)layout; return false; }
  /// A recognised gesture of a track captured by this node or a descendant.
  virtual void on_gesture(EventContext& ctx, const GestureEvent& e) { (void)ctx, (void)e; }
  /// Wheel; true consumes it.
  virtual bool on_wheel(EventContext& ctx, const WheelEvent& e) { (void)ctx, (void)e; return false; }
  /// Key stroke; true consumes it.
  virtual bool on_key(EventContext& ctx, const KeyInput& e) { (void)ctx, (void)e; return false; }
  /// Keyboard input while focused; true consumes it.
  virtual bool on_keyboard_input(EventContext& ctx, KeyboardInput e) { (void)ctx, (void)e; return false; }
  /// The pointer entered the node or moved over it without contact (position
  /// relative to the node, logical pixels).
  virtual void on_hover(EventContext& ctx, float x, float y) { (void)ctx, (void)x, (void)y; }
  virtual void on_focus(EventContext& ctx) { (void)ctx; }
  virtual void on_blur(EventContext& ctx) { (void)ctx; }
  /// Cursor kind while hovered (`CursorKind`).
  virtual std::uint32_t cursor() const { return 0; }
  virtual void frame_hook(FrameHookContext& ctx) { (void)ctx; }
  /// For nodes with `reports_viewport`, after their layer settled: reports the
  /// node's rectangle. The default reports it as panel 0; viewport elements name
  /// their panel (`ctx.report(panel)`).
  virtual void report_viewport(ViewportContext& ctx) { ctx.report(0); }
  /// Drawing: `active` 0 main pass, 1 hovered redraw, 2 redraw under an active pointer.
  virtual void draw(draw::Painter& painter, int active) const { (void)painter, (void)active; }
  virtual void draw_after_children(draw::Painter& painter, int active) const { (void)painter, (void)active; }
  virtual void draw_overlay(draw::Painter& painter) const { (void)painter; }
  /// Clip for the node's children, or none.
  virtual std::optional<ClipSpec> clip_rect(const draw::Painter& painter) const { (void)painter; return std::nullopt; }

  /// Default axis layout with a padding: measuring sums up the largest child;
  /// sizing gives each child its preferred size within the inner length (minimum wins).
  static void layout_axis_default(LayoutCtx& ctx, int axis, bool final, Lu padding);
  /// Default placement: aligns every child inside the box shrunk by `padding`.
  static void place_children_default(LayoutCtx& ctx, Lu padding);
};

/// Preferred size of a child along an axis: the largest of its widget's answer,
/// its override and its measured minimum.
Lu child_preferred(const ToolkitContext& ctx, const Node& child, int axis);
/// Minimum size of a child along an axis.
Lu child_min(const ToolkitContext& ctx, const Node& child, int axis);

/// A widget with every default: a transparent box stacking its children.
class EmptyWidget : public Widget {
 public:
  std::unique_ptr<Widget> clone_box() const override { return std::make_unique<EmptyWidget>(*this); }
};

}  // namespace toolkit::core
