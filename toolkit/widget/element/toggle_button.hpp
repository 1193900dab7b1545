#pragma once

#include <memory>

#include "toolkit/widget/property/property_binding.hpp"
#include "toolkit/widget/property/switch.hpp"

namespace toolkit::widget {

/// The ON/OFF button of a boolean property: the switch's state, record, target
/// and callbacks (a release flips it and reports it), shown as a box of
/// `style.face` with "OFF", or, when on, that box under one of `style.second` with
/// "ON", the text centred in `style.font` and `style.text_colour`. Main thread.
class ToggleButton : public Switch {
 public:
  std::unique_ptr<core::Widget> clone_box() const override { return std::make_unique<ToggleButton>(*this); }
  /// Height: 2 × the padding + the font's line height (0 without the font); no width.
  core::Lu measure_min(const core::ToolkitContext& ctx, int axis) const override;
  core::Lu measure_preferred(const core::ToolkitContext& ctx, int axis) const override {
    return measure_min(ctx, axis);
  }
  void draw(draw::Painter& painter, int active) const override;

  ControlStyle style{.face = {3, 0, {}}, .second = {1, 0, {}}};
};

}  // namespace toolkit::widget
