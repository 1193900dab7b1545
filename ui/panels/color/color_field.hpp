#pragma once

// The colour field: the compact colour control. A bar filled with the colour,
// split into three zones (hue, saturation, value) by two thin marks; dragging
// sideways in a zone changes that component, a tap opens the colour modal.

#include <cstdint>
#include <memory>

#include "toolkit/core/widget.hpp"
#include "ui/panels/color/color_edit.hpp"

namespace ui::panels::color {

/// The drag a field carries across the per-frame rebuild: the colour's hue,
/// saturation and value when it began, the dragged component's current value,
/// the component (0 hue, 1 saturation, 2 value) and whether a drag runs.
struct ColorSwatchFieldState {
  float start_hue = 0, start_saturation = 0, start_value = 0;
  float current = 0;
  std::uint8_t mode = 0;
  bool dragging = false;
};

/// The hue, saturation and value a field's drag reaches after `travel` logical
/// pixels of horizontal travel from its start (one turn, or the whole range,
/// per 200 pixels): the dragged component moved (hue wrapped into 0..1,
/// saturation and value clamped), the others as they started (clamped; the hue
/// wrapped). Pure.
mathlib::Vec3 swatch_drag_hsv(const ColorSwatchFieldState& drag, float travel);

/// The field over the colour type `C` (`PickedColor` or `Color`, both
/// instantiated); one instance per control, rebuilt every frame from the stored
/// colour with a zero drag state, the drag carried over by `reuse_state`.
///
/// A drag starts past the pointer's horizontal threshold (3, 6 or 10 pixels by
/// pointer kind) in the zone under the pointer and reports its begin with the
/// colour unchanged; every move recomputes the colour from the start values and
/// the total travel (so it never drifts) as the opaque HSV colour and reports
/// an update; the release reports the final with the colour the drag reached,
/// worked out again from the drag state, because the edit state of a frame
/// rebuilt during the drag holds the stored colour, which a builder that hears
/// only the final has not changed. A tap opens the colour modal of the same
/// type over the same colour, callbacks and target. Main thread.
template <class C>
class ColorSwatchField : public toolkit::core::Widget {
 public:
  /// The drag state as the toolkit hands it over.
  struct State final : toolkit::core::WidgetState {
    ColorSwatchFieldState drag;
  };

  std::unique_ptr<toolkit::core::Widget> clone_box() const override {
    return std::make_unique<ColorSwatchField>(*this);
  }
  /// Paints and takes the pointer.
  toolkit::core::NodeProperties properties(const toolkit::core::ToolkitContext& ctx) override;
  std::shared_ptr<toolkit::core::WidgetState> state() const override;
  /// Takes over the predecessor's drag state.
  void reuse_state(toolkit::core::Widget& previous) override;
  /// Vertically 2 × the style's padding + its font's line height; 0 across.
  toolkit::core::Lu measure_min(const toolkit::core::ToolkitContext& ctx, int axis) const override;
  toolkit::core::Lu measure_preferred(const toolkit::core::ToolkitContext& ctx, int axis) const override {
    return measure_min(ctx, axis);
  }
  toolkit::core::PointerResult on_pointer(toolkit::core::EventContext& ctx, const toolkit::core::PointerEvent& e) override;
  void on_gesture(toolkit::core::EventContext& ctx, const toolkit::core::GestureEvent& e) override;
  /// The horizontal resize cursor.
  std::uint32_t cursor() const override { return 4; }
  /// The opaque colour, the two zone marks in its contrast colour and, while
  /// dragging, the dragged value with two decimals centred in its zone.
  void draw(toolkit::draw::Painter& painter, int active) const override;

  toolkit::widget::MessageTarget target;
  ColorCallbacks<C> callbacks;
  ColorEdit<C> edit;
  toolkit::widget::ControlStyle style;
  ColorSwatchFieldState drag;
  /// Set by the release of a drag, cleared by the next press or tap: a
  /// short, quick drag also arrives as a tap, which must not open the modal.
  bool drag_ended = false;
};

}  // namespace ui::panels::color
