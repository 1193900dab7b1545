/*
 * Draws a single line of text centred in the painter's current node, by measuring the layout first
 * and deriving the glyph origin from it.
 */
#include "toolkit/draw/text_drawer.hpp"

#include "toolkit/core/resources/text_atlas.hpp"
#include "toolkit/core/resources/text_layout.hpp"
#include "toolkit/core/units.hpp"

namespace toolkit::draw {

bool FontTextDrawer::has_font(std::uint8_t font_index) const { return font_index < fonts_.size(); }

void FontTextDrawer::draw_text(Painter& painter, std::uint8_t font_index, std::string_view text,
                               std::uint32_t color) const {
  // Must come before fonts_ is indexed, which has no bounds check of its own.
  if (!has_font(font_index)) return;
  const core::resources::TextLayout layout =
      core::resources::layout_text(fonts_[font_index], text, false, 0.0);
  const core::Lu width = core::lu_from_float(static_cast<float>(layout.width));
  const core::Lu height = core::lu_from_float(static_cast<float>(layout.height));
  const NodeBox& node = painter.node();
  // Text wider than the node gives a negative offset and overhangs both sides. The shift rounds
  // down: 100 - 31 gives 34, 100 - 105 gives -3.
  const auto x = static_cast<std::int32_t>((std::int64_t{node.width} - width) >> 1);
  const auto y = static_cast<std::int32_t>((std::int64_t{node.height} - height) >> 1);
  painter.glyphs(x, y, layout, color, 0, *atlas_);
}

}  // namespace toolkit::draw
