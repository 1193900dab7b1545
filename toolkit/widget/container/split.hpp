#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "toolkit/core/layout.hpp"
#include "toolkit/core/message.hpp"
#include "toolkit/core/theme.hpp"
#include "toolkit/core/widget.hpp"

namespace toolkit::widget {

struct SplitValue;

/// A limit of a split's ratio: none, a constant, or computed from the split's
/// current value each time it is needed. Plain value; the function is shared.
struct SplitBound {
  enum class Kind : std::uint8_t { None = 0, Fixed = 1, Computed = 2 };

  Kind kind = Kind::None;
  float fixed = 0;
  std::shared_ptr<const std::function<float(const SplitValue&)>> computed;

  static SplitBound none() { return {}; }
  static SplitBound constant(float v) { return {Kind::Fixed, v, nullptr}; }
  static SplitBound from(std::function<float(const SplitValue&)> f) {
    return {Kind::Computed, 0, std::make_shared<const std::function<float(const SplitValue&)>>(std::move(f))};
  }
};

/// What a split hands its callbacks: whether dragging is off, the bounds of the
/// ratio the owner accepts, and the ratio within those bounds (written during a
/// drag).
struct SplitValue {
  bool disabled = false;
  SplitBound min_bound;
  SplitBound max_bound;
  float shown_ratio = 0.5f;
};

/// Turns the split's value into an application message. Shared by copies.
using SplitCallback = std::shared_ptr<const std::function<std::unique_ptr<core::Message>(const SplitValue&)>>;

/// The split state handed to a successor.
class SplitWidgetState final : public core::WidgetState {
 public:
  float drag_start_ratio = 0;
  std::size_t child_count = 0;
  bool dragging = false;
};

/// Two children side by side (`axis` 0) or stacked (`axis` 1) with a divider
/// between them that the user drags to change the first child's share. The split
/// keeps no ratio of its own across frames: the owner passes `ratio` every build
/// and hears of a drag through `on_start`, `on_change` (every step) and
/// `on_commit` (the release), each with `value.shown_ratio` = the dragged ratio
/// within the owner's bounds. Presses within (`thickness` + `grab_margin`) / 2 of
/// the divider's centre belong to the split, even over a child. Main thread.
class SplitContainer : public core::Widget {
 public:
  SplitContainer() = default;
  explicit SplitContainer(std::uint8_t axis, float ratio = 0.5f) : ratio(ratio), axis(axis) {}

  std::unique_ptr<core::Widget> clone_box() const override { return std::make_unique<SplitContainer>(*this); }
  /// Paints (the divider) and takes the pointer.
  core::NodeProperties properties(const core::ToolkitContext& ctx) override;
  /// The drag start ratio, the child count of the last layout and whether a drag
  /// is under way.
  std::shared_ptr<core::WidgetState> state() const override;
  /// Takes those over from a predecessor split.
  void reuse_state(core::Widget& previous) override;
  /// Measuring: along the split axis both children's minimums (and preferred
  /// lengths) plus the divider, across the larger. Sizing along the axis: the
  /// first child gets (length − divider) × ratio, the second the rest, both 0 when
  /// the divider does not fit; across, growing children get the whole length. A
  /// single child gets the whole box.
  void layout_axis(core::LayoutCtx& ctx, int axis, bool final) override;
  /// The first two children before and after the divider, centred across.
  void place_children(core::LayoutCtx& ctx) override;
  /// Dragging the divider, once the pointer moved beyond its drag threshold from
  /// a press on it. Needs two children.
  core::PointerResult on_pointer(core::EventContext& ctx, const core::PointerEvent& e) override;
  /// True over the divider's grab zone (with two children).
  bool intercepts_pointer(core::Lu x, core::Lu y, const core::NodeLayout& layout) const override;
  /// The resize cursor of the axis.
  std::uint32_t cursor() const override;
  /// The divider, in the theme box of `divider_style` for the node's state.
  void draw_after_children(draw::Painter& painter, int active) const override;

  /// `ratio` clamped to `min_fraction`..1 − `min_fraction`. Ends the program with
  /// "min > max, or either was NaN. min = …, max = …" when `min_fraction` is above
  /// 0.5 or not a number.
  float used_ratio() const;
  /// `r` raised to `value.min_bound` and lowered to `value.max_bound` where set.
  float bounded(float r) const;

  SplitCallback on_start;
  SplitCallback on_change;
  SplitCallback on_commit;
  SplitValue value;
  core::LengthSpec thickness_spec{2 * core::kLuPixel, 0};  ///< against the theme spacing
  float drag_start_ratio = 0;
  std::size_t child_count = 0;
  core::StyleSpec divider_style{3, 2, {}};
  float ratio = 0.5f;               ///< the first child's share
  core::Lu thickness = 0;           ///< resolved from `thickness_spec` by the layout
  core::Lu grab_margin = 6 * core::kLuPixel;
  float min_fraction = 0;           ///< at most 0.5
  std::uint8_t axis = 0;            ///< 0 side by side, 1 stacked

 private:
  /// True when `along` (relative to the node) lies in the divider's grab zone of a
  /// split `length` long.
  bool hits_divider(core::Lu along, core::Lu length) const;
  void submit(core::EventContext& ctx, const SplitCallback& callback) const;
  bool dragging_ = false;
};

}  // namespace toolkit::widget
