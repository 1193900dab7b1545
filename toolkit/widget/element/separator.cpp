/*
 * Draws a themed line through the middle of its node, horizontal for `direction` 0 and vertical
 * otherwise.
 */
#include "toolkit/widget/element/separator.hpp"

#include "toolkit/draw/painter.hpp"
#include "toolkit/widget/element/context_access.hpp"

namespace toolkit::widget {

core::NodeProperties Separator::properties(const core::ToolkitContext& ctx) {
  (void)ctx;
  core::NodeProperties p;
  p.paints = true;
  return p;
}

core::Lu Separator::measure_min(const core::ToolkitContext& ctx, int axis) const {
  // True when the measured axis is the one the line runs along, for either direction.
  const bool along = (axis == 0) == (direction == 0);
  return ctx.spacing_padding(along ? length : thickness);
}

void Separator::draw(draw::Painter& painter, int active) const {
  (void)active;
  const core::ToolkitContext* ctx = painter.toolkit();
  if (ctx == nullptr) return;
  const std::uint32_t color = theme_of(*ctx).color(colour, core::kNormal);
  const core::Lu t = ctx->spacing_padding(thickness);
  const core::Lu e = extend ? ctx->spacing : 0;
  // Ends are inset by half the thickness, then pushed out by `e`: width 1000, thickness 4 and
  // spacing 10 run from -8 to 1008.
  const core::Lu half = t >> 1;
  const draw::NodeBox& node = painter.node();
  if (direction == 0) {
    const core::Lu y = node.height / 2;
    painter.line(half - e, y, node.width - half + e, y, color, t);
  } else {
    const core::Lu x = node.width / 2;
    painter.line(x, half - e, x, node.height - half + e, color, t);
  }
}

}  // namespace toolkit::widget
