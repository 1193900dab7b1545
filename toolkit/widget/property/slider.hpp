#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "toolkit/core/widget.hpp"
#include "toolkit/widget/property/property_binding.hpp"

namespace toolkit::widget {

/// Sets a float property from where the pointer is inside its box: minimum at the
/// left (at the bottom when `vertical`), maximum at the other end, clamped to the
/// bounds. A drag starts past the pointer's threshold along the slider's axis
/// (reporting `on_drag_start`), follows the pointer (`on_change` on every move)
/// and ends at the release (`on_commit`; the release point does not move the
/// value). A tap sets the value where it lands and reports `on_drag_start` then
/// `on_commit`. Without both bounds the value stays as it is (the callbacks still
/// report). Draws the face box, a fill bar of the second style in proportion to
/// the value and the value with two decimals.
///
/// While a drag holds the pointer the slider keeps the value it was dragged to
/// across the per-frame rebuild (`reuse_state`): a builder that hears only the
/// release (no `on_change`) hands every rebuilt slider the stored, pre-drag value,
/// and a release arriving in a later frame than the last move must still commit
/// where the pointer took it. Main thread.
class Slider : public core::Widget {
 public:
  /// What a slider hands to its successor at the same place: whether a drag holds
  /// the pointer and the value it reached.
  struct State final : core::WidgetState {
    bool dragging = false;
    float value = 0;
  };

  std::unique_ptr<core::Widget> clone_box() const override { return std::make_unique<Slider>(*this); }
  /// Paints and takes the pointer.
  core::NodeProperties properties(const core::ToolkitContext& ctx) override;
  std::shared_ptr<core::WidgetState> state() const override;
  /// During a drag, takes over the predecessor's dragged value (and the drag);
  /// otherwise keeps the builder's value.
  void reuse_state(core::Widget& previous) override;
  /// Vertically `control_height`; horizontally 0.
  core::Lu measure_min(const core::ToolkitContext& ctx, int axis) const override;
  core::Lu measure_preferred(const core::ToolkitContext& ctx, int axis) const override {
    return measure_min(ctx, axis);
  }
  core::PointerResult on_pointer(core::EventContext& ctx, const core::PointerEvent& e) override;
  /// A tap on a slider of positive height sets the value there.
  void on_gesture(core::EventContext& ctx, const core::GestureEvent& e) override;
  /// 4, horizontal resize (5, vertical resize, when `vertical`).
  std::uint32_t cursor() const override { return vertical ? 5 : 4; }
  void draw(draw::Painter& painter, int active) const override;

  /// Sets the value for the point (x, y) in a box of `width` × `height` logical
  /// pixels (node-local).
  void set_from_point(float x, float y, float width, float height);
  /// The filled fraction in 1/256: 0 without both bounds or for a range narrower
  /// than 0.000001.
  std::int32_t fill_fraction() const;

  MessageTarget target;
  ValueCallbacks<PropertyBinding<float>> callbacks;
  PropertyBinding<float> record;
  ControlStyle style;  ///< `face` the track, `second` the fill bar
  bool vertical = false;
  /// Set from the drag's start to its release; carried to successors with the value.
  bool dragging = false;
};

}  // namespace toolkit::widget
