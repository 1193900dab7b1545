#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "toolkit/core/resources/atlas_upload.hpp"
#include "toolkit/core/resources/font.hpp"
#include "toolkit/core/resources/glyph_atlas.hpp"
#include "toolkit/core/resources/text_atlas.hpp"

namespace toolkit::core::resources {

/// The text side of the toolkit's shared resources, built once at start-up: the
/// interface face, the font list (three `FontSet`s), the text atlas, the icon fonts
/// and the three icon atlases. Atlas indices follow the glyph shapes: 0 is the text
/// atlas, 1 to 3 the icon atlases. The GPU side reads images and changed regions
/// through `image` and `take_changes`. Main thread.
class TextResources {
 public:
  /// Loads the embedded face and icon sheets and builds everything at
  /// `display_scale`; `text_sizes` are the theme's first three text sizes in whole
  /// pixels. Ends the program with "Failed to load font" when the face is damaged.
  static TextResources create(std::span<const std::uint8_t, 3> text_sizes, float display_scale,
                              IconDiagnostics diagnostics = nullptr);

  /// Rebuilds the font list and the icon atlases for a new display scale (the text
  /// atlas keeps its glyphs: the new size makes new cache keys). An equal scale
  /// changes nothing. Returns whether anything was rebuilt.
  bool set_display_scale(float display_scale);

  float display_scale() const { return display_scale_; }
  const std::vector<FontSet>& fonts() const { return fonts_; }
  TextAtlas& text_atlas() { return text_atlas_; }
  const TextAtlas& text_atlas() const { return text_atlas_; }
  std::vector<GlyphAtlas>& glyph_atlases() { return glyph_atlases_; }
  const std::vector<GlyphAtlas>& glyph_atlases() const { return glyph_atlases_; }

  /// Number of atlases: the text atlas and the icon atlases.
  std::size_t atlas_count() const { return 1 + glyph_atlases_.size(); }
  /// Passes the device's limits to the text atlas.
  void apply_limits(std::uint32_t max_texture_dimension, std::uint64_t max_buffer_size);
  /// The current image of atlas `atlas` (0 text, 1 to 3 icons).
  AtlasImageView image(std::size_t atlas) const;
  /// The regions of atlas `atlas` changed since the last call, in order; marks them
  /// uploaded.
  std::vector<AtlasRect> take_changes(std::size_t atlas);

 private:
  TextResources() = default;

  std::shared_ptr<const FontFace> face_;
  std::shared_ptr<const IconFonts> icon_fonts_;
  std::vector<FontSet> fonts_;
  TextAtlas text_atlas_;
  std::vector<GlyphAtlas> glyph_atlases_;
  float display_scale_ = 1.0f;
};

}  // namespace toolkit::core::resources
