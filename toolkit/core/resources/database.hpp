#pragma once

#include <cstddef>
#include <memory>
#include <span>

#include "toolkit/core/resources/font.hpp"

namespace toolkit::core {
class Theme;
}

namespace toolkit::core::resources {

class TextResources;

/// The toolkit's shared resources as widgets reach them through the toolkit
/// context (`ToolkitContext::resources`): the theme in force, the display scale
/// and, once text is set up, the font list (to measure and lay text out), the text
/// atlas and the icon atlases (to draw it). The GPU textures made from the atlases
/// belong to the renderer's half (`toolkit::draw_gpu::ResourceDatabaseGpu`). Owned
/// by the frame driver; main thread.
class ResourceDatabase {
 public:
  /// The dark theme at display scale 1, without text.
  ResourceDatabase();
  ~ResourceDatabase();
  ResourceDatabase(ResourceDatabase&&) noexcept;
  ResourceDatabase& operator=(ResourceDatabase&&) noexcept;

  /// The theme in force (never null).
  const Theme& theme() const { return *theme_; }
  const std::shared_ptr<const Theme>& theme_handle() const { return theme_; }
  /// Replaces the theme; null keeps the current one.
  void set_theme(std::shared_ptr<const Theme> theme);

  float scale() const { return scale_; }
  /// A new display scale (finite, positive): the fonts and icon atlases are
  /// rebuilt for it when text is set up.
  void set_scale(float scale);

  /// Sets text up from the embedded interface font, with the theme's first three
  /// text sizes at the current scale. Ends the program with "Failed to load font"
  /// when the font is damaged.
  void load_interface_text();
  /// Installs text resources made elsewhere (rescaled to the current scale).
  void set_text(std::unique_ptr<TextResources> text);
  bool has_text() const { return text_ != nullptr; }
  /// The text resources, or null before text is set up. Not const through a const
  /// database on purpose: drawing rasterises glyphs into the atlases on demand.
  TextResources* text() const { return text_.get(); }

  /// The font list (empty without text): entry 0 at the theme's second text
  /// size, 1 at its third, 2 at its first.
  std::span<const FontSet> fonts() const;
  /// Font `index` of the list, or null when there is none.
  const FontSet* font(std::size_t index) const;

 private:
  std::shared_ptr<const Theme> theme_;
  float scale_ = 1.0f;
  std::unique_ptr<TextResources> text_;
};

}  // namespace toolkit::core::resources
