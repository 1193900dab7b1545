/*
 * Shows the size it was given and never changes it itself: a tap submits a response that opens the
 * selector, and the chosen size goes wherever `target` says.
 */
#include "toolkit/widget/resolution/resolution_field.hpp"

#include <string>


namespace toolkit::widget {

core::NodeProperties ResolutionField::properties(const core::ToolkitContext& ctx) {
  (void)ctx;
  return control_properties();
}

core::Lu ResolutionField::measure_min(const core::ToolkitContext& ctx, int axis) const {
  return axis == 1 ? control_height(ctx, style) : 0;
}

void ResolutionField::on_gesture(core::EventContext& ctx, const core::GestureEvent& e) {
  if (e.kind != core::GestureKind::TapClick) return;
  // `target` is copied into the call, so the field can open the selector again later.
  ctx.submit(open_resolution_selector(target, width, height, max_width, max_height));
}

void ResolutionField::draw(draw::Painter& painter, int active) const {
  (void)active;
  draw_control_box(painter, style.face);
  draw_control_text(painter, style, std::to_string(width) + " x " + std::to_string(height));
}

}  // namespace toolkit::widget
