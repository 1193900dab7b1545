/*
 * Measures and paints a single line of text through one layout cache. Measuring asks for the uncut
 * line layout, and drawing starts from the same one, so the second request can be served from the
 * cache. A cut layout is requested only when clipping is on and the line is too wide for its node.
 */
#include "toolkit/widget/element/label.hpp"

#include "toolkit/draw/painter.hpp"
#include "toolkit/widget/element/context_access.hpp"

namespace toolkit::widget {

using core::Lu;
using core::resources::layout_extent;
using core::resources::LayoutMode;

Lu align_offset(Lu space, Lu content, std::uint8_t alignment) {
  // Computed in 64 bits so that the subtraction cannot overflow. Content wider than the space
  // gives a negative offset, and the shift rounds it down: free = -3 centred gives -2.
  const std::int64_t free = std::int64_t{space} - content;
  if (alignment == 0) return 0;
  return draw::saturate_i32(alignment == 1 ? free >> 1 : free);
}

Label Label::create(std::string_view text) {
  // Cutting at the first CR or LF byte is safe in UTF-8: neither byte occurs
  // inside a multi-byte sequence.
  const std::size_t end = text.find_first_of("\r\n");
  Label l;
  // Without a line break `end` is `npos`, and `substr` then takes the whole text.
  l.text = std::make_shared<const std::string>(text.substr(0, end));
  return l;
}

core::NodeProperties Label::properties(const core::ToolkitContext& ctx) {
  (void)ctx;
  core::NodeProperties p;
  p.paints = true;
  return p;
}

void Label::reuse_state(core::Widget& previous) {
  auto* old = dynamic_cast<Label*>(&previous);
  if (old == nullptr || !old->text || !text) return;
  // The pointer comparison comes first because labels that share one string need no comparison of
  // its characters.
  if (old->text == text || *old->text == *text) cache.share_from(old->cache);
}

std::shared_ptr<const core::resources::TextLayout> Label::cached_layout(const core::resources::FontSet& font,
                                                                        LayoutMode mode, Lu width) const {
  // A named string lets the conditional below yield a reference in both cases, so the label's text
  // is not copied on each request.
  static const std::string empty;
  return cache.layout(font, text ? *text : empty, mode, width);
}

Lu Label::measure_min(const core::ToolkitContext& ctx, int axis) const {
  // A clipped label can be cut to whatever width it gets, so it demands none.
  if (axis == 0 && clip_to_width) return 0;
  const core::resources::FontSet* f = font_of_style(ctx, font);
  if (f == nullptr) return 0;
  const auto layout = cached_layout(*f, LayoutMode::Line, 0);
  return layout_extent(axis == 0 ? layout->width : layout->height);
}

void Label::layout_axis(core::LayoutCtx& ctx, int axis, bool final) {
  if (final) return;
  const Lu m = measure_min(ctx.toolkit, axis);
  ctx.layout.size[axis] = m;
  ctx.layout.measured_min[axis] = m;
}

void Label::draw(draw::Painter& painter, int active) const {
  (void)active;
  const auto d = text_drawing(painter, font);
  if (!d) return;
  const std::uint32_t color = d->theme->color(colour, core::kNormal);
  const draw::NodeBox& node = painter.node();
  auto layout = cached_layout(*d->font, LayoutMode::Line, 0);
  if (clip_to_width && layout_extent(layout->width) > node.width) {
    layout = cached_layout(*d->font, LayoutMode::CutLine, node.width);
  }
  const Lu x = align_offset(node.width, layout_extent(layout->width), h_align);
  const Lu free_y = draw::saturate_i32(std::int64_t{node.height} - layout_extent(layout->height));
  // Text taller than the node has a negative `free_y`, so centring lets it stick out at the top
  // and bottom alike.
  const Lu y = v_align == 0 ? 0 : v_align == 2 ? free_y : free_y >> 1;
  painter.glyphs(x, y, *layout, color, 0, *d->atlas);
}

}  // namespace toolkit::widget
