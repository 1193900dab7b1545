#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "toolkit/core/resources/atlas_upload.hpp"

namespace toolkit::core::resources {

/// The design grid of an icon sheet: 16 units (logical icon size 16 px) or 24 units
/// (24 px).
enum class IconSizeClass : std::uint8_t { Base16 = 0, Base24 = 1 };

/// "Base16" or "Base24", as messages show it.
std::string_view debug_name(IconSizeClass size_class);

/// One icon sheet as supplied to the icon fonts: its name ("app", "tool", ...), the
/// SVG document (borrowed) and its size class.
struct IconSheetSource {
  std::string name;
  std::span<const std::byte> svg;
  IconSizeClass size_class = IconSizeClass::Base16;
};

/// The four icon sheets linked into the program, in order: "app" (Base16), "app",
/// "inspector" and "tool" (Base24). Any thread.
std::vector<IconSheetSource> builtin_icon_sheets();

/// Where problems with icons are reported: one line (without line break) per call.
/// The default writes to standard error.
using IconDiagnostics = std::function<void(std::string_view line)>;

/// One parsed SVG icon sheet: a drawing per element id. Main thread.
class IconSheet {
 public:
  ~IconSheet();
  IconSheet(const IconSheet&) = delete;
  IconSheet& operator=(const IconSheet&) = delete;
  /// True when the sheet has an element with id `id` (non-empty).
  bool has(std::string_view id) const;

  struct Impl;
  const Impl& impl() const { return *impl_; }
  explicit IconSheet(std::unique_ptr<Impl> impl);

 private:
  std::unique_ptr<Impl> impl_;
};

class GlyphAtlas;
struct AtlasCell;

/// The icon sheets of one size class, by sheet name. Immutable after creation and
/// shared by every glyph atlas. Main thread.
class IconFont {
 public:
  /// Parses each sheet in order; a sheet that fails to parse is skipped after the
  /// line "Failed to parse icon font <name>: <parser error>"; a later sheet with an
  /// earlier one's name replaces it.
  static IconFont create(std::span<const IconSheetSource> sheets, const IconDiagnostics& diag);

  /// The sheet called `name`, or null.
  const IconSheet* sheet(std::string_view name) const;

  /// The cell of icon `name` ("sheet::id", or "__fallback__") in `atlas`, rendering
  /// it into a new cell on first use. Failures are reported once per atlas (the
  /// failed name keeps a cell without pixels): "Icon font tree not found for icon: ",
  /// "Icon has zero size: ", "Failed to create pixmap for icon: ".
  static const AtlasCell& rasterize(GlyphAtlas& atlas, std::string_view name);

 private:
  std::map<std::string, std::shared_ptr<const IconSheet>, std::less<>> sheets_;
};

/// The two icon fonts (Base16, Base24) that every glyph atlas shares, with the
/// diagnostics sink and the names already reported missing (each is reported once,
/// not on every draw). Main thread.
struct IconFonts {
  IconFont base16;
  IconFont base24;
  IconDiagnostics diagnostics;
  mutable std::set<std::pair<std::string, IconSizeClass>> reported_missing;

  const IconFont& font(IconSizeClass c) const { return c == IconSizeClass::Base16 ? base16 : base24; }
};

/// Builds both icon fonts from `sheets` grouped by size class. `diag` receives the
/// problem lines (null: standard error).
std::shared_ptr<IconFonts> create_icon_fonts(std::span<const IconSheetSource> sheets,
                                             IconDiagnostics diag = nullptr);

/// The pixels of one icon live in the atlas image; a cell records whether it has
/// any, its size (the atlas glyph size) and its place.
struct AtlasCell {
  bool has_pixels = false;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  bool has_position = false;
  std::uint16_t x = 0;
  std::uint16_t y = 0;
};

/// The size in texels of an icon atlas image.
struct IconAtlasSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const IconAtlasSize&, const IconAtlasSize&) = default;
};

/// The image size of an icon atlas of `cells` square cells of `glyph_size`
/// texels, `columns` to a row: `columns` cells wide and max(2, ceil(cells /
/// columns)) cells high, so that a new atlas holding only its fallback cell
/// already has room for the next row. `columns` 0 is a broken invariant and
/// ends the program. Pure apart from that; any thread.
IconAtlasSize icon_atlas_size(std::uint32_t glyph_size, std::uint32_t columns, std::uint64_t cells);

/// An icon atlas: a grid of equal square cells, one icon per cell, each rendered on
/// first use at the atlas's device-pixel size into a single-channel coverage image
/// of `icon_atlas_size`.
/// Cell 0 is always the fallback icon (a crossed square). Main thread.
class GlyphAtlas {
 public:
  /// The atlas of `size_class` (0 Base16, otherwise Base24) at `multiplier` and
  /// `display_scale`: glyph size = round(16 or 24 px × multiplier × scale). Ends the
  /// program for a glyph size of 0 ("attempt to divide by zero") or above 2048
  /// ("assertion failed: max_texture_px_horizontal >= glyph_size as u32").
  static GlyphAtlas create(std::shared_ptr<const IconFonts> fonts, std::uint8_t size_class,
                           std::uint8_t multiplier, float display_scale);

  /// The atlas position (x, y texels) to draw icon `name` with: its cell, rendered
  /// on first use, or the fallback cell when the icon is missing or failed. A
  /// missing icon is reported once: "Icon not found: <name> in <Base16|Base24>".
  std::pair<std::uint16_t, std::uint16_t> lookup(std::string_view name);

  IconSizeClass size_class() const { return size_class_; }
  std::uint8_t multiplier() const { return multiplier_; }
  /// Icon size in logical units (4096 = 16 px).
  std::int32_t logical_glyph_size() const { return logical_size_; }
  /// Cell side in device pixels.
  std::uint16_t glyph_size() const { return glyph_size_; }
  /// Cells per row: 2048 / glyph size.
  std::uint16_t columns() const { return columns_; }
  /// The cells in rendering order; cell 0 is the fallback.
  const std::vector<AtlasCell>& cells() const { return cells_; }
  /// Fallback cell position: x in the low 16 bits, y in the high 16 bits.
  std::uint32_t fallback_position() const { return fallback_position_; }
  const std::shared_ptr<const IconFonts>& fonts() const { return fonts_; }

  /// The coverage image: `image_width()` × `image_height()` bytes, row-major.
  std::uint32_t image_width() const;
  std::uint32_t image_height() const;
  const std::vector<std::uint8_t>& image() const { return image_; }
  /// Set when a cell was added since the last `take_changes`.
  bool is_dirty() const { return dirty_; }
  /// The cells rendered since the last call (their rectangles), and clears the
  /// dirty flag.
  std::vector<AtlasRect> take_changes();

 private:
  friend class IconFont;
  GlyphAtlas() = default;
  const AtlasCell& add_cell(std::string_view name, const std::vector<std::uint8_t>* coverage);
  void report(const std::string& line) const;

  std::vector<AtlasCell> cells_;
  std::unordered_map<std::string, std::size_t> names_;
  std::shared_ptr<const IconFonts> fonts_;
  std::int32_t logical_size_ = 0;
  std::uint16_t glyph_size_ = 0;
  std::uint8_t multiplier_ = 1;
  IconSizeClass size_class_ = IconSizeClass::Base16;
  std::uint16_t columns_ = 0;
  bool dirty_ = false;
  std::uint32_t fallback_position_ = 0;
  std::vector<std::uint8_t> image_;
  std::vector<AtlasRect> changes_;
};

/// The interface's three icon atlases at `display_scale`: Base16 × 1 (16 px),
/// Base24 × 1 (24 px), Base16 × 2 (32 px); glyph shapes name them as atlas
/// indices 1 to 3.
std::vector<GlyphAtlas> create_glyph_atlases(const std::shared_ptr<const IconFonts>& fonts,
                                             float display_scale);

}  // namespace toolkit::core::resources
