/*
 * Passes one padding, resolved against the theme spacing, to the default layout, so measuring,
 * sizing and placing agree.
 */
#include "toolkit/widget/element/padding_box.hpp"

namespace toolkit::widget {

core::Lu PaddingBox::measure_min(const core::ToolkitContext& ctx, int axis) const {
  (void)axis;
  // Counts both sides; children are not included.
  return 2 * ctx.spacing_padding(padding);
}

void PaddingBox::layout_axis(core::LayoutCtx& ctx, int axis, bool final) {
  layout_axis_default(ctx, axis, final, ctx.toolkit.spacing_padding(padding));
}

void PaddingBox::place_children(core::LayoutCtx& ctx) {
  place_children_default(ctx, ctx.toolkit.spacing_padding(padding));
}

}  // namespace toolkit::widget
