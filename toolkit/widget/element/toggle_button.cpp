/*
 * Shows a boolean as "ON" or "OFF" on a box, painting the second style's box over the face before
 * the text when it is on.
 */
#include "toolkit/widget/element/toggle_button.hpp"


namespace toolkit::widget {

core::Lu ToggleButton::measure_min(const core::ToolkitContext& ctx, int axis) const {
  return axis == 1 ? control_height(ctx, style) : 0;
}

void ToggleButton::draw(draw::Painter& painter, int active) const {
  (void)active;
  draw_control_box(painter, style.face);
  if (record.value) draw_control_box(painter, style.second);
  draw_control_text(painter, style, record.value ? "ON" : "OFF");
}

}  // namespace toolkit::widget
