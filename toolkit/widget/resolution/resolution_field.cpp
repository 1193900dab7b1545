#include "toolkit/widget/resolution/resolution_field.hpp"

#include <string>

#include "toolkit/draw/painter.hpp"
#include "toolkit/widget/element/context_access.hpp"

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
  ctx.submit(open_resolution_selector(target, width, height, max_width, max_height));
}

void ResolutionField::draw(draw::Painter& painter, int active) const {
  (void)active;
  const core::ToolkitContext* ctx = painter.toolkit();
  if (ctx == nullptr) return;
  const draw::NodeBox& node = painter.node();
  painter.rect(0, 0, node.width, node.height, theme_of(*ctx).style(style.face, core::kNormal));
  draw_control_text(painter, style, std::to_string(width) + " x " + std::to_string(height));
}

}  // namespace toolkit::widget
