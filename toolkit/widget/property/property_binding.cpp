/*
 * Shared plumbing of the property controls: it wraps messages for their destination and gives the
 * controls common node properties, height and drawing. Height and text both start from the style's
 * font, so a missing font yields a height of 0 and no text, while the box is still painted.
 */
#include "toolkit/widget/property/property_binding.hpp"

#include <cmath>

#include "toolkit/core/resources/font.hpp"
#include "toolkit/core/resources/text_layout.hpp"
#include "toolkit/core/resources/text_layout_cache.hpp"
#include "toolkit/draw/painter.hpp"
#include "toolkit/widget/element/context_access.hpp"

namespace toolkit::widget {

// Ownership of `m` passes into the response. Nothing is sent here; the caller has to submit the
// result, as `post_callback` does.
core::EventResponse respond_to(const MessageTarget& target, std::unique_ptr<core::Message> m) {
  if (target) return core::EventResponse::node_message(*target, std::move(m));
  return core::EventResponse::message(std::move(m));
}

core::NodeProperties control_properties() {
  core::NodeProperties p;
  p.paints = true;
  p.pointer_mode = 1;
  return p;
}

core::Lu control_height(const core::ToolkitContext& ctx, const ControlStyle& style) {
  const core::resources::FontSet* font = font_at(ctx, style.font);
  if (font == nullptr) return 0;
  return 2 * ctx.spacing_padding(style.padding) + font->line_height;
}

void draw_control_box(draw::Painter& painter, const core::StyleSpec& style) {
  const core::ToolkitContext* ctx = painter.toolkit();
  if (ctx == nullptr) return;
  const draw::NodeBox& node = painter.node();
  painter.rect(0, 0, node.width, node.height, theme_of(*ctx).style(style, core::kNormal));
}

void draw_control_text(draw::Painter& painter, const ControlStyle& style, std::string_view text) {
  const core::ToolkitContext* ctx = painter.toolkit();
  if (ctx == nullptr) return;
  const core::resources::FontSet* font = font_at(*ctx, style.font);
  core::resources::TextAtlas* atlas = text_atlas_of(*ctx);
  if (font == nullptr || atlas == nullptr) return;
  const core::resources::TextLayout layout = core::resources::layout_text(*font, text, false, 0.0);
  const draw::NodeBox& node = painter.node();
  // Text wider than the node makes the free space negative, so it overhangs both sides equally.
  // `lround` rounds halves away from zero: a free space of 101 starts the text at 51, and -101 at
  // -51.
  const double free_x = static_cast<double>(node.width) - core::resources::layout_extent(layout.width);
  const double free_y = static_cast<double>(node.height) - font->line_height;
  const auto x = static_cast<std::int32_t>(std::lround(free_x / 2));
  const auto y = static_cast<std::int32_t>(std::lround(free_y / 2));
  painter.glyphs(x, y, layout, theme_of(*ctx).color(style.text_colour, core::kNormal), 0, *atlas);
}

}  // namespace toolkit::widget
