/*
 * Measures and paints a shared string through one layout cache. Height depends on width, so order
 * matters: the horizontal passes settle the node's width, the vertical measuring pass records it
 * in `wrap_width`, and `extent` then measures the wrapped text. `draw` lays out at the node's own
 * width instead of the recorded one.
 */
#include "toolkit/widget/element/text.hpp"

#include "toolkit/draw/painter.hpp"
#include "toolkit/widget/element/context_access.hpp"
#include "toolkit/widget/element/label.hpp"

namespace toolkit::widget {

using core::Lu;
using core::resources::layout_extent;
using core::resources::LayoutMode;

TextElement TextElement::create(std::string_view text) {
  TextElement t;
  t.text = std::make_shared<const std::string>(text);
  return t;
}

core::NodeProperties TextElement::properties(const core::ToolkitContext& ctx) {
  (void)ctx;
  core::NodeProperties p;
  p.paints = true;
  return p;
}

void TextElement::reuse_state(core::Widget& previous) {
  auto* old = dynamic_cast<TextElement*>(&previous);
  if (old == nullptr || !old->text || !text) return;
  // Comparing the pointers first spares the character comparison when both elements share one
  // string.
  if (old->text == text || *old->text == *text) cache.share_from(old->cache);
}

Lu TextElement::extent(const core::ToolkitContext& ctx, int axis, bool unwrapped) const {
  const core::resources::FontSet* f = font_of_style(ctx, font);
  if (f == nullptr) return 0;
  static const std::string empty;
  const std::string& s = text ? *text : empty;
  // With `wrap` on but no width recorded yet, the text is measured at its line feeds only.
  const bool wrapped = !unwrapped && wrap && wrap_width.has_value();
  const auto layout = wrapped ? cache.layout(*f, s, LayoutMode::Wrapped, *wrap_width)
                              : cache.layout(*f, s, LayoutMode::Paragraphs, 0);
  return layout_extent(axis == 0 ? layout->width : layout->height);
}

Lu TextElement::measure_min(const core::ToolkitContext& ctx, int axis) const {
  if (wrap && axis == 0) return 0;
  return extent(ctx, axis, false);
}

Lu TextElement::measure_preferred(const core::ToolkitContext& ctx, int axis) const {
  // Passing true ignores a width recorded by an earlier pass, which would otherwise limit the
  // width now being asked for.
  if (wrap && axis == 0) return extent(ctx, 0, true);
  return measure_min(ctx, axis);
}

void TextElement::layout_axis(core::LayoutCtx& ctx, int axis, bool final) {
  if (final) return;
  // Has to precede the two measurements below, which read `wrap_width` through `extent`.
  if (axis == 1 && wrap) wrap_width = ctx.layout.size.x;
  ctx.layout.size[axis] = measure_preferred(ctx.toolkit, axis);
  ctx.layout.measured_min[axis] = measure_min(ctx.toolkit, axis);
}

void TextElement::draw(draw::Painter& painter, int active) const {
  (void)active;
  const auto d = text_drawing(painter, font);
  if (!d) return;
  static const std::string empty;
  const std::string& s = text ? *text : empty;
  const draw::NodeBox& node = painter.node();
  const auto layout = wrap ? cache.layout(*d->font, s, LayoutMode::Wrapped, node.width)
                           : cache.layout(*d->font, s, LayoutMode::Paragraphs, node.width);
  const Lu x = align_offset(node.width, layout_extent(layout->width), h_align);
  // Negative when the text is taller than the node: a height of 100 with text of 140 gives -40,
  // and centring then starts the text at -20, overflowing equally at both ends.
  const std::int64_t free_y = std::int64_t{node.height} - layout_extent(layout->height);
  const Lu y = draw::saturate_i32(v_align == 0 ? 0 : v_align == 2 ? free_y : free_y >> 1);
  painter.glyphs(x, y, *layout, d->theme->color(colour, core::kNormal), h_align, *d->atlas);
}

}  // namespace toolkit::widget
