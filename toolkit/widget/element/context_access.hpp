#pragma once

// What elements read from the toolkit context while measuring and drawing: the
// theme in force, the fonts of the resource database and the text atlas. Headless
// contexts may lack resources; then there are no fonts and nothing is drawn.

#include <cstdint>
#include <optional>

#include "toolkit/core/context.hpp"

namespace toolkit::core {
class Theme;
namespace resources {
struct FontSet;
class TextAtlas;
class GlyphAtlas;
}  // namespace resources
}  // namespace toolkit::core

namespace toolkit::draw {
class Painter;
}

namespace toolkit::widget {

/// The theme in force: the context's, else the resource database's, else the
/// dark theme. Main thread.
const core::Theme& theme_of(const core::ToolkitContext& ctx);
/// The font at `index` of the font list, or null when there is none.
const core::resources::FontSet* font_at(const core::ToolkitContext& ctx, std::size_t index);
/// The font a theme text style resolves to (`Theme::font_index`), or null.
const core::resources::FontSet* font_of_style(const core::ToolkitContext& ctx, std::uint8_t text_style);
/// The text atlas glyphs are drawn from, or null without text resources.
core::resources::TextAtlas* text_atlas_of(const core::ToolkitContext& ctx);
/// Icon atlas `index` (0 the 16 px one, 1 the 24 px one, 2 the 32 px one), or null.
core::resources::GlyphAtlas* icon_atlas_of(const core::ToolkitContext& ctx, std::size_t index);

/// What drawing a text in a theme text style needs: the painter's theme, the
/// style's font and the text atlas.
struct TextDrawing {
  const core::Theme* theme = nullptr;
  const core::resources::FontSet* font = nullptr;
  core::resources::TextAtlas* atlas = nullptr;
};
/// The text drawing of `text_style` through `painter`'s context, or none when the
/// painter has no context, the style no font or the resources no atlas.
std::optional<TextDrawing> text_drawing(const draw::Painter& painter, std::uint8_t text_style);

}  // namespace toolkit::widget
