/*
 * Finds the theme, fonts and atlases that elements need, starting from a toolkit context whose
 * members may be null. The theme lookup always yields something, while fonts and atlases come back
 * as null when a link is absent. `text_drawing` combines these lookups so that a caller has one
 * result to test.
 */
#include "toolkit/widget/element/context_access.hpp"

#include "toolkit/core/resources/database.hpp"
#include "toolkit/core/resources/text_resources.hpp"
#include "toolkit/core/theme.hpp"
#include "toolkit/draw/painter.hpp"

namespace toolkit::widget {

const core::Theme& theme_of(const core::ToolkitContext& ctx) {
  if (ctx.theme != nullptr) return *ctx.theme;
  if (ctx.resources != nullptr) return ctx.resources->theme();
  // Built once, on first need, and kept until the program ends, so the returned reference does not
  // dangle.
  static const core::Theme fallback = core::Theme::dark();
  return fallback;
}

const core::resources::FontSet* font_at(const core::ToolkitContext& ctx, std::size_t index) {
  return ctx.resources != nullptr ? ctx.resources->font(index) : nullptr;
}

const core::resources::FontSet* font_of_style(const core::ToolkitContext& ctx, std::uint8_t text_style) {
  return font_at(ctx, core::Theme::font_index(text_style));
}

core::resources::TextAtlas* text_atlas_of(const core::ToolkitContext& ctx) {
  if (ctx.resources == nullptr || ctx.resources->text() == nullptr) return nullptr;
  return &ctx.resources->text()->text_atlas();
}

core::resources::GlyphAtlas* icon_atlas_of(const core::ToolkitContext& ctx, std::size_t index) {
  if (ctx.resources == nullptr || ctx.resources->text() == nullptr) return nullptr;
  auto& atlases = ctx.resources->text()->glyph_atlases();
  // The bound is checked before the address is taken: with three atlases, index 2 gives the last
  // and index 3 gives null.
  return index < atlases.size() ? &atlases[index] : nullptr;
}

std::optional<TextDrawing> text_drawing(const draw::Painter& painter, std::uint8_t text_style) {
  const core::ToolkitContext* ctx = painter.toolkit();
  if (ctx == nullptr) return std::nullopt;
  TextDrawing d{&theme_of(*ctx), font_of_style(*ctx, text_style), text_atlas_of(*ctx)};
  // The theme needs no test, since its pointer comes from a reference. The struct only borrows all
  // three pointers.
  if (d.font == nullptr || d.atlas == nullptr) return std::nullopt;
  return d;
}

}  // namespace toolkit::widget
