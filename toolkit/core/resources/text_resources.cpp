/*
 * Builds the fonts and atlases used for text and icons, and puts one index space over the atlases.
 * Index 0 goes to the text atlas, higher ones to the icon atlas list, shifted by one. A scale
 * change renews the font list and icon atlases while the face and icon fonts stay.
 */
#include "toolkit/core/resources/text_resources.hpp"

#include "toolkit/core/fatal.hpp"

namespace toolkit::core::resources {

TextResources TextResources::create(std::span<const std::uint8_t, 3> text_sizes,
                                    float display_scale, IconDiagnostics diagnostics) {
  TextResources r;
  r.face_ = load_interface_face();
  r.display_scale_ = display_scale;
  r.fonts_ = create_font_list(r.face_, text_sizes, display_scale);
  // The icon fonts must come before the atlases, which are built from them.
  r.icon_fonts_ = create_icon_fonts(builtin_icon_sheets(), std::move(diagnostics));
  r.glyph_atlases_ = create_glyph_atlases(r.icon_fonts_, display_scale);
  return r;
}

bool TextResources::set_display_scale(float display_scale) {
  if (display_scale == display_scale_) return false;
  rescale_font_list(fonts_, display_scale);
  std::vector<GlyphAtlas> atlases;
  // Size class and multiplier carry over from the old atlas at the same position, so atlas indices
  // keep their meaning.
  for (const GlyphAtlas& old : glyph_atlases_) {
    atlases.push_back(GlyphAtlas::create(icon_fonts_, static_cast<std::uint8_t>(old.size_class()),
                                         old.multiplier(), display_scale));
  }
  glyph_atlases_ = std::move(atlases);
  display_scale_ = display_scale;
  return true;
}

void TextResources::apply_limits(std::uint32_t max_texture_dimension,
                                 std::uint64_t max_buffer_size) {
  text_atlas_.apply_limits(max_texture_dimension, max_buffer_size);
}

AtlasImageView TextResources::image(std::size_t atlas) const {
  if (atlas == 0) {
    return {text_atlas_.width(), text_atlas_.height(), text_atlas_.pixels()};
  }
  // An index equal to the size is still valid: with three icon atlases, index 3 reads element 2.
  if (atlas > glyph_atlases_.size()) fatal("atlas index out of range");
  const GlyphAtlas& g = glyph_atlases_[atlas - 1];
  return {g.image_width(), g.image_height(), g.image()};
}

std::vector<AtlasRect> TextResources::take_changes(std::size_t atlas) {
  if (atlas == 0) return text_atlas_.take_pending();
  if (atlas > glyph_atlases_.size()) fatal("atlas index out of range");
  return glyph_atlases_[atlas - 1].take_changes();
}

}  // namespace toolkit::core::resources
