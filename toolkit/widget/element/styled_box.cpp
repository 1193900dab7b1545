/*
 * Paints a themed background and insets its children by one padding. Measuring, layout and
 * placement each resolve the same `padding` against the toolkit context, so a change to one has to
 * be made in all three or the reported size no longer matches the inset.
 */
#include "toolkit/widget/element/styled_box.hpp"

#include "toolkit/draw/painter.hpp"
#include "toolkit/widget/element/context_access.hpp"

namespace toolkit::widget {

core::NodeProperties StyledBox::properties(const core::ToolkitContext& ctx) {
  (void)ctx;
  core::NodeProperties p;
  p.paints = is_styled();
  p.paints_children = true;
  p.raise_when_active = false;
  // Blocking is tested before styling, so an unstyled box with `blocks_pointer` draws nothing yet
  // still gets mode 1. `on_pointer` decides in the same order.
  p.pointer_mode = blocks_pointer ? 1 : is_styled() ? 2 : 0;
  return p;
}

core::Lu StyledBox::measure_min(const core::ToolkitContext& ctx, int axis) const {
  (void)axis;
  return 2 * ctx.spacing_padding(padding);
}

void StyledBox::layout_axis(core::LayoutCtx& ctx, int axis, bool final) {
  layout_axis_default(ctx, axis, final, ctx.toolkit.spacing_padding(padding));
}

void StyledBox::place_children(core::LayoutCtx& ctx) {
  place_children_default(ctx, ctx.toolkit.spacing_padding(padding));
}

core::PointerResult StyledBox::on_pointer(core::EventContext& ctx, const core::PointerEvent& e) {
  (void)ctx, (void)e;
  if (blocks_pointer) return core::PointerResult::Stop;
  return is_styled() ? core::PointerResult::Handled : core::PointerResult::Ignored;
}

void StyledBox::draw(draw::Painter& painter, int active) const {
  const core::ToolkitContext* ctx = painter.toolkit();
  if (ctx == nullptr || active != 0) return;
  painter.rect(0, 0, painter.node().width, painter.node().height, theme_of(*ctx).style(style, core::kNormal));
}

}  // namespace toolkit::widget
