#pragma once

#include <cstdint>
#include <memory>

#include "toolkit/core/widget.hpp"
#include "toolkit/widget/property/property_binding.hpp"
#include "toolkit/widget/resolution/resolution_selector.hpp"

namespace toolkit::widget {

/// Shows a texture resolution as "<width> x <height>" centred in a box of
/// `style.face`; a tap opens the resolution selector with this size, the limits
/// and the field's target and callback. Main thread.
class ResolutionField : public core::Widget {
 public:
  std::unique_ptr<core::Widget> clone_box() const override { return std::make_unique<ResolutionField>(*this); }
  /// Paints and takes the pointer.
  core::NodeProperties properties(const core::ToolkitContext& ctx) override;
  /// Height: 2 × the padding + the font's line height (0 without the font); no width.
  core::Lu measure_min(const core::ToolkitContext& ctx, int axis) const override;
  core::Lu measure_preferred(const core::ToolkitContext& ctx, int axis) const override {
    return measure_min(ctx, axis);
  }
  /// A tap opens the resolution selector; other gestures do nothing.
  void on_gesture(core::EventContext& ctx, const core::GestureEvent& e) override;
  void draw(draw::Painter& painter, int active) const override;

  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t max_width = 0;
  std::uint32_t max_height = 0;
  ResolutionTarget target;
  ControlStyle style;
};

}  // namespace toolkit::widget
