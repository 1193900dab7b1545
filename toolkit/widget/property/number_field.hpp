#pragma once

// The number field: the one in-place numeric control of the toolkit, for unsigned
// and signed 32-bit and for float properties.

#include <cstdint>
#include <memory>
#include <string>

#include "toolkit/core/widget.hpp"
#include "toolkit/widget/property/property_binding.hpp"

namespace toolkit::widget {

/// Edits a property of type `T` (`std::uint32_t`, `std::int32_t` or `float`) in
/// place: it shows the value and changes it while the user drags across it,
/// relative to the value the drag started from; a double tap opens the numeric
/// keypad (`open_keypad`, layer "keypad").
///
/// A drag starts once the pointer has travelled along the drag direction more than
/// its track's threshold (3 pixels for the mouse, 6 for the pen, 10 for touch) and
/// only while the node's extent along `axis` is positive. Integer fields step by
/// one per 10 pixels of horizontal travel (truncated, rightwards increasing),
/// computed without wrapping (an unsigned value stays between 0 and 4294967295);
/// float fields by 0.01 per pixel along their direction (up increasing when
/// `vertical`). Values are clamped to the record's bounds. The callbacks report
/// the drag start, every step and the release; the keypad's Confirm reports
/// through `on_commit`. Float fields draw a ruler that scrolls with the value and
/// show three decimals; integer fields show the value in decimal.
///
/// Only the drag's start value survives the per-frame rebuild (`reuse_state`);
/// the shown value is the record's, as the builder read it, until a drag changes
/// it. Main thread.
template <class T>
class NumberField : public core::Widget {
 public:
  /// What a field hands to its successor at the same place.
  struct State final : core::WidgetState {
    std::uint64_t component = 0;
    T start_value{};
  };

  /// A copy; the callbacks are shared.
  std::unique_ptr<core::Widget> clone_box() const override;
  /// Paints and takes the pointer.
  core::NodeProperties properties(const core::ToolkitContext& ctx) override;
  std::shared_ptr<core::WidgetState> state() const override;
  /// Takes over a previous field's `State` of the same type; ignores other states.
  void reuse_state(core::Widget& previous) override;
  /// Vertically `control_height` (rounded to a whole pixel when `axis` is 1);
  /// horizontally 0 (rounded likewise when `axis` is 0).
  core::Lu measure_min(const core::ToolkitContext& ctx, int axis) const override;
  core::Lu measure_preferred(const core::ToolkitContext& ctx, int axis) const override {
    return measure_min(ctx, axis);
  }
  /// The drag (see the class comment): `Capture` when it starts, otherwise
  /// `Handled`.
  core::PointerResult on_pointer(core::EventContext& ctx, const core::PointerEvent& e) override;
  /// A double tap on a field of positive extent along `axis` with `keypad_enabled`
  /// opens the keypad over a copy of the record, the target and the callbacks
  /// (decimal entry for float fields).
  void on_gesture(core::EventContext& ctx, const core::GestureEvent& e) override;
  /// 4, horizontal resize (5, vertical resize, when `vertical`).
  std::uint32_t cursor() const override { return vertical ? 5 : 4; }
  /// The box of the face style, the ruler (float fields), the value text.
  void draw(draw::Painter& painter, int active) const override;

  /// The value a drag reaches after `travel` logical pixels from its press point
  /// (along its direction), from `start_value`, clamped.
  T dragged_value(float travel) const;
  /// The text the field shows.
  std::string value_text() const;

  MessageTarget target;
  ValueCallbacks<PropertyBinding<T>> callbacks;
  PropertyBinding<T> record;
  ControlStyle style;
  std::uint64_t component = 0;  ///< the edited component of the value; always 0
  T start_value{};              ///< the value when the current drag started
  std::uint8_t axis = 1;        ///< the extent that must be positive (0 width, 1 height)
  bool vertical = false;        ///< float fields: drag and ruler run vertically
  bool keypad_enabled = true;
};

extern template class NumberField<std::uint32_t>;
extern template class NumberField<std::int32_t>;
extern template class NumberField<float>;

}  // namespace toolkit::widget
