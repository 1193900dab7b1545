#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "toolkit/core/widget.hpp"

namespace toolkit::widget {

/// The part of a scroll container that survives the per-frame rebuild: what the
/// pointer is doing and where the content sits. Offsets and lengths are logical
/// units. Written by the container's handlers and layout, handed on by `reuse_state`.
struct ScrollState {
  enum class Mode : std::uint8_t { Idle = 0, Dragging = 1, Flinging = 2, AutoScrolling = 3 };

  Mode mode = Mode::Idle;
  /// Flinging: the speed along the scroll axis, logical units per second.
  core::Lu velocity = 0;
  /// Auto-scrolling: the pointer, relative to the container.
  core::LuPair pointer;
  /// Where the child sits (see `ScrollContainer`), per axis.
  core::LuPair offset;
  /// The hidden length per axis: child size − container size, never negative.
  core::LuPair max_offset;
  /// Track source of the drag in progress.
  std::uint8_t drag_source = 0;

  friend bool operator==(const ScrollState&, const ScrollState&) = default;
};

/// The scroll state as a `core::WidgetState`, so that a successor can tell it by type.
class ScrollWidgetState final : public core::WidgetState {
 public:
  explicit ScrollWidgetState(ScrollState s) : value(s) {}
  ScrollState value;
};

/// Set by an owner that performs drags of its own inside the container (a sortable
/// list dragging an item): while `flag` is non-zero the container does not scroll
/// by dragging, but scrolls by itself while the pointer is near its edges. `value`
/// is the owner's (the dragged item's index).
struct DragLock {
  std::uint64_t flag = 0;
  std::uint64_t value = 0;
};

/// Shows its first child through a viewport along one axis. It scrolls by the
/// wheel (40 px a notch), by dragging with any pointer beyond the pointer's drag
/// threshold, with a fling on release that slows by 10,000 px/s² from at most
/// 3,000 px/s, and by itself while an owner's drag (`drag_lock`, `shared_lock`)
/// is near one of its ends. Content that does not fit is clipped with soft edges.
///
/// Offsets: without `reverse` the scroll axis's offset lies in −max_offset..0 and
/// the child sits at the offset; with `reverse` it lies in 0..max_offset and the
/// child sits at (viewport length − child length + offset), so a fresh container
/// shows the end of its content. The other axis's offset follows the same range
/// rule while the child stays at 0 on it. Main thread.
class ScrollContainer : public core::Widget {
 public:
  ScrollContainer() = default;
  explicit ScrollContainer(std::uint8_t axis, bool reverse = false) : axis(axis), reverse(reverse) {}

  std::unique_ptr<core::Widget> clone_box() const override { return std::make_unique<ScrollContainer>(*this); }
  /// Takes the pointer and ticks every frame (only flinging and auto-scrolling
  /// do anything then).
  core::NodeProperties properties(const core::ToolkitContext& ctx) override;
  /// A copy of `scroll`.
  std::shared_ptr<core::WidgetState> state() const override;
  /// Takes over the predecessor's `scroll` when it is a scroll container.
  void reuse_state(core::Widget& previous) override;
  /// Only the first child counts. Measuring: 0 along the scroll axis (the
  /// container can shrink to nothing), the child's minimum and preferred length
  /// across. Sizing: along the axis the child gets at least its minimum, the
  /// container's length when it grows, else keeps its own length; across, the
  /// container's length when it grows, else at least its minimum.
  void layout_axis(core::LayoutCtx& ctx, int axis, bool final) override;
  /// Updates `max_offset`, clamps the offsets and places the child.
  void place_children(core::LayoutCtx& ctx) override;
  /// Flinging and auto-scrolling, one frame step `dt`.
  void tick(core::EventContext& ctx, core::Duration dt) override;
  /// Drag and fling, or the auto-scroll check while locked (then always
  /// `Ignored`). A drag captures the pointer once it passes the threshold.
  core::PointerResult on_pointer(core::EventContext& ctx, const core::PointerEvent& e) override;
  /// Scrolls by 40 px a notch; true only when the offset moved, so an enclosing
  /// container gets the wheel at the ends.
  bool on_wheel(core::EventContext& ctx, const core::WheelEvent& e) override;
  /// The container's box while the child overflows it, with fades on the scroll
  /// axis: min(`fade`, hidden length) at each end; none otherwise.
  std::optional<core::ClipSpec> clip_rect(const draw::Painter& painter) const override;

  /// Applies the offset range rule to both axes. Ends the program with
  /// "assertion failed: min <= max" on a negative `max_offset`.
  void clamp_offsets();
  /// The auto-scroll speed (logical units per second, positive towards the start
  /// of the content) for a pointer at `position` along the axis of a viewport
  /// `length` long: up to 400 px/s inside the 80 px (at most half the length) at
  /// either end, growing towards the edge.
  static core::Lu auto_scroll_speed(core::Lu position, core::Lu length);

  DragLock drag_lock;
  ScrollState scroll;
  /// Length of the soft edge (logical units).
  core::Lu fade = 20 * core::kLuPixel;
  /// A second length owners pass along with the fade (the sortable list gives
  /// 10 px); the container's edges depend on `fade` only.
  core::Lu fade_second = 10 * core::kLuPixel;
  /// Shared with an owner that sets it while it drags: no scrolling by dragging then.
  std::shared_ptr<bool> shared_lock;
  std::uint8_t axis = 1;  ///< 0 horizontal, 1 vertical
  bool reverse = false;

 private:
  bool is_locked() const { return drag_lock.flag != 0 || (shared_lock && *shared_lock); }
  void auto_scroll_check(core::EventContext& ctx, const core::PointerEvent& e);
  /// Adds `delta` to the scroll axis's offset and clamps; true when it moved.
  bool scroll_by(core::Lu delta);
};

}  // namespace toolkit::widget
