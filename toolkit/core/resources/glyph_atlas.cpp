/*
 * Turns named SVG icons into cells of a single-channel coverage image that grows as icons are
 * first used. create_icon_fonts parses the sheets into one IconFont per size class, and
 * GlyphAtlas::create fixes the cell size and renders the fallback icon as cell 0. From then on
 * lookup() drives the work: it checks that the name exists, has IconFont::rasterize draw it
 * through cairo and librsvg, and returns the cell's position. Cells, names, image and pending
 * changes grow together in add_cell, and take_changes hands the new rectangles to the caller.
 */
#include "toolkit/core/resources/glyph_atlas.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include <cairo.h>
#include <librsvg/rsvg.h>

#include "toolkit/core/diagnostics.hpp"
#include "toolkit/core/fatal.hpp"

// Sections: icon sheets and fonts · atlas cells · rendering icons · lookup.

// The sheets linked in by embedded_icons.cpp, each followed by a NUL byte.
extern "C" const unsigned char quoda_icons_app16_start[], quoda_icons_app16_end[];
extern "C" const unsigned char quoda_icons_app24_start[], quoda_icons_app24_end[];
extern "C" const unsigned char quoda_icons_inspector24_start[], quoda_icons_inspector24_end[];
extern "C" const unsigned char quoda_icons_tool24_start[], quoda_icons_tool24_end[];

namespace toolkit::core::resources {

namespace {

// Contains no "::", so split_name refuses it and it cannot clash with a sheet icon.
constexpr std::string_view kFallbackName = "__fallback__";

std::span<const std::byte> bytes(const unsigned char* start, const unsigned char* end) {
  return {reinterpret_cast<const std::byte*>(start), static_cast<std::size_t>(end - start)};
}

void write_stderr(std::string_view line) { print_line(Stream::Err, line); }

// Owns the surface and drawing context for one icon. On failure cairo returns an error object, not
// null, so the status decides; `cr` stays null if the surface failed. Check ok() before drawing or
// calling alpha().
struct CairoSurface {
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  explicit CairoSurface(int size) {
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) cr = cairo_create(surface);
  }
  ~CairoSurface() {
    if (cr) cairo_destroy(cr);
    if (surface) cairo_surface_destroy(surface);
  }
  bool ok() const { return cr && cairo_status(cr) == CAIRO_STATUS_SUCCESS; }
  // The alpha channel of the (premultiplied, native-endian) pixels.
  std::vector<std::uint8_t> alpha(int size) {
    // Pending drawing must reach the pixel memory before it is read directly.
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // Rows can be padded, so row addresses step by the stride and not by size × 4.
    const int stride = cairo_image_surface_get_stride(surface);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(size) * size);
    for (int y = 0; y < size; ++y) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
      for (int x = 0; x < size; ++x) {
        // Alpha is the top byte of the 32-bit value on either byte order: 0x80808080 gives 128.
        out[static_cast<std::size_t>(y) * size + x] = static_cast<std::uint8_t>(row[x] >> 24);
      }
    }
    return out;
  }
};

// Splits "sheet::id" at the first "::"; empty parts mean no split.
std::optional<std::pair<std::string_view, std::string_view>> split_name(std::string_view name) {
  // "app::a::b" gives sheet "app" and id "a::b"; "::b" and "app::" give nothing.
  const std::size_t sep = name.find("::");
  if (sep == std::string_view::npos) return std::nullopt;
  const std::string_view sheet = name.substr(0, sep);
  const std::string_view id = name.substr(sep + 2);
  if (sheet.empty() || id.empty()) return std::nullopt;
  return std::pair{sheet, id};
}

}  // namespace

// ============================================================================
// Icon sheets and fonts
// ============================================================================

std::string_view debug_name(IconSizeClass size_class) {
  return size_class == IconSizeClass::Base16 ? "Base16" : "Base24";
}

std::vector<IconSheetSource> builtin_icon_sheets() {
  // The NUL after each sheet is not part of the document.
  auto doc = [](const unsigned char* s, const unsigned char* e) { return bytes(s, e); };
  // The two "app" sheets do not replace each other, because create_icon_fonts puts each size class
  // in its own font.
  return {
      {"app", doc(quoda_icons_app16_start, quoda_icons_app16_end), IconSizeClass::Base16},
      {"app", doc(quoda_icons_app24_start, quoda_icons_app24_end), IconSizeClass::Base24},
      {"inspector", doc(quoda_icons_inspector24_start, quoda_icons_inspector24_end),
       IconSizeClass::Base24},
      {"tool", doc(quoda_icons_tool24_start, quoda_icons_tool24_end), IconSizeClass::Base24},
  };
}

struct IconSheet::Impl {
  RsvgHandle* handle = nullptr;
  // Size of the whole sheet, used as the viewport when rasterize measures and draws an element.
  double width = 0;
  double height = 0;
  ~Impl() {
    if (handle) g_object_unref(handle);
  }
};

IconSheet::IconSheet(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
IconSheet::~IconSheet() = default;

bool IconSheet::has(std::string_view id) const {
  if (id.empty()) return false;
  // librsvg addresses an element as a fragment, with a leading "#".
  const std::string ref = "#" + std::string(id);
  return rsvg_handle_has_sub(impl_->handle, ref.c_str()) != FALSE;
}

IconFont IconFont::create(std::span<const IconSheetSource> sheets, const IconDiagnostics& diag) {
  IconFont font;
  for (const IconSheetSource& src : sheets) {
    GError* error = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_data(
        reinterpret_cast<const guint8*>(src.svg.data()), src.svg.size(), &error);
    if (!handle) {
      // The message is copied because g_error_free releases it.
      const std::string reason = error ? error->message : "unknown error";
      if (error) g_error_free(error);
      diag("Failed to parse icon font " + src.name + ": " + reason);
      continue;
    }
    auto impl = std::make_unique<IconSheet::Impl>();
    impl->handle = handle;
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &impl->width, &impl->height)) {
      // A sheet without a usable pixel size is measured by what it draws in a very large viewport.
      // The right and bottom edges count, not the bare extent, as the viewport starts at 0: ink
      // from 2 with width 380 gives 382.
      RsvgRectangle ink{}, logical{};
      const RsvgRectangle big{0, 0, 1e6, 1e6};
      if (rsvg_handle_get_geometry_for_layer(handle, nullptr, &big, &ink, &logical, nullptr)) {
        impl->width = ink.x + ink.width;
        impl->height = ink.y + ink.height;
      }
    }
    font.sheets_[src.name] = std::make_shared<const IconSheet>(std::move(impl));
  }
  return font;
}

const IconSheet* IconFont::sheet(std::string_view name) const {
  // The map's transparent comparison finds a string_view without building a string. The returned
  // pointer is borrowed from the font.
  const auto it = sheets_.find(name);
  return it == sheets_.end() ? nullptr : it->second.get();
}

std::shared_ptr<IconFonts> create_icon_fonts(std::span<const IconSheetSource> sheets,
                                             IconDiagnostics diag) {
  auto fonts = std::make_shared<IconFonts>();
  // Set before parsing, because both IconFont::create calls below report through it.
  fonts->diagnostics = diag ? std::move(diag) : IconDiagnostics(write_stderr);
  // Splitting keeps the given order, which decides which of two sheets with one name survives in a
  // class.
  std::vector<IconSheetSource> base16, base24;
  for (const IconSheetSource& s : sheets) {
    (s.size_class == IconSizeClass::Base16 ? base16 : base24).push_back(s);
  }
  fonts->base16 = IconFont::create(base16, fonts->diagnostics);
  fonts->base24 = IconFont::create(base24, fonts->diagnostics);
  return fonts;
}

// ============================================================================
// Atlas cells
// ============================================================================

GlyphAtlas GlyphAtlas::create(std::shared_ptr<const IconFonts> fonts, std::uint8_t size_class,
                              std::uint8_t multiplier, float display_scale) {
  GlyphAtlas atlas;
  atlas.fonts_ = std::move(fonts);
  atlas.size_class_ = size_class == 0 ? IconSizeClass::Base16 : IconSizeClass::Base24;
  atlas.multiplier_ = multiplier;
  // In 1/256 px units, 16 px is 4096 and 24 px is 6144. The multiplier takes the same fixed-point
  // form, so Base16 × 2 gives (4096 × 512) >> 8 = 8192, or 32 px.
  const std::int64_t base = size_class == 0 ? 4096 : 6144;
  const auto mult = static_cast<std::int64_t>(std::round(multiplier * 256.0));
  atlas.logical_size_ = static_cast<std::int32_t>((base * mult) >> 8);
  float px = std::round(static_cast<float>(atlas.logical_size_) / 256.0f * display_scale);
  // clamp would let NaN through, and casting it to an integer is undefined. As 0 it ends the
  // program at the check below.
  if (std::isnan(px)) px = 0.0f;
  px = std::clamp(px, -32768.0f, 32767.0f);
  // A negative size wraps: -32 becomes 65504, which the width check below refuses.
  atlas.glyph_size_ = static_cast<std::uint16_t>(static_cast<std::int32_t>(px));
  const std::uint32_t gs = atlas.glyph_size_;
  if (gs == 0) fatal("attempt to divide by zero");
  // The largest multiple of the cell size within 2048: for 24 the remainder 8 leaves 2040, or 85
  // columns. Above 2048 the remainder is 2048 itself, so the width becomes 0 and the next check
  // fails.
  const std::uint32_t max_width = 2048 - (2048 % gs);
  if (max_width < gs) fatal("assertion failed: max_texture_px_horizontal >= glyph_size as u32");
  if (max_width % gs != 0) {
    fatal("assertion failed: max_texture_px_horizontal.is_multiple_of(glyph_size as u32)");
  }
  atlas.columns_ = static_cast<std::uint16_t>(2048 / gs);
  // With no cells yet this is the two-row minimum. It needs glyph_size_ and columns_, as does the
  // rendering that follows.
  atlas.image_.assign(static_cast<std::size_t>(atlas.image_width()) * atlas.image_height(), 0);
  // Rendering into the still empty atlas is what makes the fallback cell 0. The reference points
  // into cells_, so it is read before another cell is added.
  const AtlasCell& fallback = IconFont::rasterize(atlas, kFallbackName);
  if (!fallback.has_position) fatal("fallback icon must have atlas position");
  atlas.fallback_position_ = std::uint32_t{fallback.x} | (std::uint32_t{fallback.y} << 16);
  return atlas;
}

IconAtlasSize icon_atlas_size(std::uint32_t glyph_size, std::uint32_t columns, std::uint64_t cells) {
  if (columns == 0) fatal("Icon atlas has zero glyphs per row");
  // Adding columns - 1 rounds the division up: with 85 columns, 170 cells need 2 rows and 171 need
  // 3.
  const std::uint64_t rows = std::max<std::uint64_t>(2, (cells + columns - 1) / columns);
  return {glyph_size * columns, static_cast<std::uint32_t>(rows * glyph_size)};
}

std::uint32_t GlyphAtlas::image_width() const { return icon_atlas_size(glyph_size_, columns_, cells_.size()).width; }

std::uint32_t GlyphAtlas::image_height() const {
  return icon_atlas_size(glyph_size_, columns_, cells_.size()).height;
}

void GlyphAtlas::report(const std::string& line) const {
  if (fonts_ && fonts_->diagnostics) {
    fonts_->diagnostics(line);
  } else {
    write_stderr(line);
  }
}

// Appends the next cell, with or without pixels; either way it takes a slot and is queued as a
// change. `coverage`, if given, must hold glyph_size_ × glyph_size_ bytes, and `name` must be new
// to the atlas. The returned reference lasts until the next call, which may reallocate cells_.
const AtlasCell& GlyphAtlas::add_cell(std::string_view name,
                                      const std::vector<std::uint8_t>* coverage) {
  // Positions use 16-bit arithmetic on the cell index.
  const auto i = static_cast<std::uint16_t>(cells_.size());
  AtlasCell cell;
  cell.width = cell.height = glyph_size_;
  cell.has_position = true;
  // Cells fill rows from the left: with 85 columns of 24 texels, index 86 lands at x = 24, y = 24.
  cell.x = static_cast<std::uint16_t>((i % columns_) * glyph_size_);
  cell.y = static_cast<std::uint16_t>((i / columns_) * glyph_size_);
  // Added before the image is measured, since image_width() and image_height() count cells_.
  cells_.push_back(cell);
  const std::size_t old_size = image_.size();
  const std::size_t new_size = static_cast<std::size_t>(image_width()) * image_height();
  // The width does not depend on the cell count, so growth appends zeroed rows and existing pixels
  // keep their place.
  if (new_size > old_size) image_.resize(new_size, 0);
  if (coverage) {
    cells_.back().has_pixels = true;
    const std::uint32_t w = image_width();
    for (std::uint32_t y = 0; y < glyph_size_; ++y) {
      std::copy_n(coverage->begin() + static_cast<std::ptrdiff_t>(y * glyph_size_), glyph_size_,
                  image_.begin() + static_cast<std::ptrdiff_t>((cell.y + y) * std::size_t{w} + cell.x));
    }
  }
  changes_.push_back(AtlasRect{cell.x, cell.y, glyph_size_, glyph_size_});
  // Names map to indices, which stay valid when cells_ reallocates.
  names_.emplace(std::string(name), cells_.size() - 1);
  dirty_ = true;
  return cells_.back();
}

std::vector<AtlasRect> GlyphAtlas::take_changes() {
  dirty_ = false;
  return std::exchange(changes_, {});
}

// ============================================================================
// Rendering icons
// ============================================================================

const AtlasCell& IconFont::rasterize(GlyphAtlas& atlas, std::string_view name) {
  // Failed icons also have a cell under their name, so they are neither retried nor reported
  // again.
  if (const auto it = atlas.names_.find(std::string(name)); it != atlas.names_.end()) {
    return atlas.cells_[it->second];
  }
  const int size = atlas.glyph_size_;
  if (name == kFallbackName) {
    CairoSurface px(size);
    if (!px.ok()) {
      atlas.report("Failed to create pixmap for fallback icon");
      return atlas.add_cell(name, nullptr);
    }
    // A square with both diagonals, stroked in opaque white.
    const double w = std::ceil(0.05 * size);
    // Insetting the path by half the line width keeps the whole stroke inside the pixmap: at size
    // 24 the width is ceil(1.2) = 2, and the corners lie at 1 and 23.
    const double d = w / 2.0;
    const double c = size - d;
    cairo_set_line_width(px.cr, w);
    cairo_set_line_cap(px.cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(px.cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_miter_limit(px.cr, 4.0);
    cairo_set_source_rgba(px.cr, 1, 1, 1, 1);
    cairo_move_to(px.cr, d, d);
    cairo_line_to(px.cr, c, d);
    cairo_line_to(px.cr, c, c);
    cairo_line_to(px.cr, d, c);
    cairo_close_path(px.cr);
    cairo_move_to(px.cr, d, d);
    cairo_line_to(px.cr, c, c);
    cairo_move_to(px.cr, c, d);
    cairo_line_to(px.cr, d, c);
    cairo_stroke(px.cr);
    const std::vector<std::uint8_t> alpha = px.alpha(size);
    return atlas.add_cell(name, &alpha);
  }

  const IconFont& font = atlas.fonts_->font(atlas.size_class_);
  const auto parts = split_name(name);
  const IconSheet* sheet = parts ? font.sheet(parts->first) : nullptr;
  // `parts` is dereferenced only when a sheet was found, which implies that the name did split.
  // lookup() makes the same test before calling here.
  if (!sheet || !sheet->has(parts->second)) {
    atlas.report("Icon font tree not found for icon: " + std::string(name));
    return atlas.add_cell(name, nullptr);
  }
  CairoSurface px(size);
  if (!px.ok()) {
    atlas.report("Failed to create pixmap for icon: " + std::string(name));
    return atlas.add_cell(name, nullptr);
  }
  const IconSheet::Impl& s = sheet->impl();
  const std::string ref = "#" + std::string(parts->second);
  const RsvgRectangle viewport{0, 0, s.width, s.height};
  RsvgRectangle ink{}, logical{};
  if (!rsvg_handle_get_geometry_for_layer(s.handle, ref.c_str(), &viewport, &ink, &logical,
                                          nullptr) ||
      ink.width == 0 || ink.height == 0) {
    atlas.report("Icon has zero size: " + std::string(name));
    return atlas.add_cell(name, nullptr);
  }
  // The grid square holding the icon fills the pixmap exactly.
  const double grid = atlas.size_class_ == IconSizeClass::Base24 ? 24.0 : 16.0;
  // Picks the nearest grid square: on a 24-unit grid, ink starting at 50.5 gives 2.1, so column 2.
  // The ink has to start less than half a square from its own square's left and top edges, since
  // 60 / 24 = 2.5 already rounds to 3.
  const double column = std::round(ink.x / grid);
  const double row = std::round(ink.y / grid);
  // For a 48-pixel cell on the 24-unit grid this is just over 2, so the square reaches a hair past
  // the pixmap's edge.
  const double k = size / grid * 1.000001;
  // cairo applies the later transform to the drawing first, so the square moves to the origin in
  // sheet units and is then enlarged. In the reverse order the offset would count as pixels.
  cairo_scale(px.cr, k, k);
  cairo_translate(px.cr, -grid * column, -grid * row);
  if (!rsvg_handle_render_layer(s.handle, px.cr, ref.c_str(), &viewport, nullptr)) {
    atlas.report("Failed to create pixmap for icon: " + std::string(name));
    return atlas.add_cell(name, nullptr);
  }
  const std::vector<std::uint8_t> alpha = px.alpha(size);
  return atlas.add_cell(name, &alpha);
}

// ============================================================================
// Lookup
// ============================================================================

std::pair<std::uint16_t, std::uint16_t> GlyphAtlas::lookup(std::string_view name) {
  const IconFont& font = fonts_->font(size_class_);
  const auto parts = split_name(name);
  const IconSheet* sheet = parts ? font.sheet(parts->first) : nullptr;
  if (sheet && sheet->has(parts->second)) {
    // Rendering may add rows to the image, but positions handed out earlier stay valid because
    // cells do not move.
    const AtlasCell& cell = IconFont::rasterize(*this, name);
    if (cell.has_position) return {cell.x, cell.y};
  } else {
    // Reported once per name and size class: drawing asks again every frame.
    if (fonts_->reported_missing.emplace(std::string(name), size_class_).second) {
      // The set belongs to the shared IconFonts, so two atlases of one size class report a missing
      // name once between them.
      report("Icon not found: " + std::string(name) + " in " + std::string(debug_name(size_class_)));
    }
  }
  return {static_cast<std::uint16_t>(fallback_position_ & 0xFFFF),
          static_cast<std::uint16_t>(fallback_position_ >> 16)};
}

std::vector<GlyphAtlas> create_glyph_atlases(const std::shared_ptr<const IconFonts>& fonts,
                                             float display_scale) {
  std::vector<GlyphAtlas> atlases;
  // The order fixes each atlas's index. At display scale 1 the cells are 16, 24 and 32 pixels,
  // giving 128, 85 and 64 columns.
  atlases.push_back(GlyphAtlas::create(fonts, 0, 1, display_scale));
  atlases.push_back(GlyphAtlas::create(fonts, 1, 1, display_scale));
  atlases.push_back(GlyphAtlas::create(fonts, 0, 2, display_scale));
  return atlases;
}

}  // namespace toolkit::core::resources
