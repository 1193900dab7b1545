#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "toolkit/draw/painter.hpp"

namespace toolkit::core::resources {
struct FontSet;
}

namespace toolkit::draw {

/// The painter's text drawer over a font list and the text atlas: `Painter::text`
/// lays its text out as one line in the chosen font, centres it in the current node
/// and draws it with `Painter::glyphs`. Borrows the font list and the atlas, which
/// must outlive it. Main thread.
class FontTextDrawer : public TextDrawer {
 public:
  FontTextDrawer(std::span<const core::resources::FontSet> fonts,
                 core::resources::TextAtlas& atlas)
      : fonts_(fonts), atlas_(&atlas) {}

  /// True when `font_index` is inside the font list.
  bool has_font(std::uint8_t font_index) const override;
  /// Lays `text` out as one line (no wrapping) and draws it at
  /// ((node width - text width) >> 1, (node height - layout height) >> 1), logical
  /// units, alignment 0. Does nothing for a font index outside the list.
  void draw_text(Painter& painter, std::uint8_t font_index, std::string_view text,
                 std::uint32_t color) const override;

 private:
  std::span<const core::resources::FontSet> fonts_;
  core::resources::TextAtlas* atlas_;
};

}  // namespace toolkit::draw
