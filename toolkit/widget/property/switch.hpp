#pragma once

#include <cstdint>
#include <memory>

#include "toolkit/core/widget.hpp"
#include "toolkit/widget/property/property_binding.hpp"

namespace toolkit::widget {

/// The switch of a boolean property: a rounded track twice as wide as it is high
/// with a round knob at the left when off and at the right when on. Each pointer
/// release on it flips the state in its record and reports the record through
/// `on_commit` (the other two callbacks are never called); every pointer event is
/// handled, gestures are not. The flipped state shows at once; the next rebuild
/// shows whatever the application then holds. Main thread.
class Switch : public core::Widget {
 public:
  std::unique_ptr<core::Widget> clone_box() const override { return std::make_unique<Switch>(*this); }
  /// Paints and takes the pointer.
  core::NodeProperties properties(const core::ToolkitContext& ctx) override;
  /// With s = the theme's size 3: 2s wide, s high.
  core::Lu measure_min(const core::ToolkitContext& ctx, int axis) const override;
  core::Lu measure_preferred(const core::ToolkitContext& ctx, int axis) const override {
    return measure_min(ctx, axis);
  }
  /// A release flips the state and reports it; always `Handled`.
  core::PointerResult on_pointer(core::EventContext& ctx, const core::PointerEvent& e) override;
  /// With r = half the height: the track (radius r) in the accent colour (1, 0)
  /// when on, in the fill of style (3, 2) when off; the knob of radius r − 2 pixels
  /// in colour (2, 1) centred r from the right end when on, from the left when off.
  void draw(draw::Painter& painter, int active) const override;

  MessageTarget target;
  ValueCallbacks<PropertyBinding<bool>> callbacks;
  PropertyBinding<bool> record;
};

}  // namespace toolkit::widget
