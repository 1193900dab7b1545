#include "toolkit/widget/element/toggle_button.hpp"

#include "toolkit/draw/painter.hpp"
#include "toolkit/widget/element/context_access.hpp"

namespace toolkit::widget {

core::Lu ToggleButton::measure_min(const core::ToolkitContext& ctx, int axis) const {
  return axis == 1 ? control_height(ctx, style) : 0;
}

void ToggleButton::draw(draw::Painter& painter, int active) const {
  (void)active;
  const core::ToolkitContext* ctx = painter.toolkit();
  if (ctx == nullptr) return;
  const core::Theme& theme = theme_of(*ctx);
  const draw::NodeBox& node = painter.node();
  painter.rect(0, 0, node.width, node.height, theme.style(style.face, core::kNormal));
  if (record.value) painter.rect(0, 0, node.width, node.height, theme.style(style.second, core::kNormal));
  draw_control_text(painter, style, record.value ? "ON" : "OFF");
}

}  // namespace toolkit::widget
