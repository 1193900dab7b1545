/*
 * Parses one face of an OpenType font with both FreeType and HarfBuzz, and derives the scales and
 * vertical metrics that text needs at a given size and display scale. FontFace::create checks the
 * borrowed bytes in each library and settles the line metrics once; later calls read those values
 * or ask FreeType for glyphs. FontSet::create converts the metrics to 1/256 px units and keeps a
 * counted reference to the face. create_font_list and rescale_font_list both build their entries
 * through it, so its range checks apply to them too.
 */
#include "toolkit/core/resources/font.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "support/saturating.hpp"
#include "toolkit/core/fatal.hpp"
#include "toolkit/core/resources/font_impl.hpp"

#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

// Start and end of the font collection linked in by embedded_font.cpp.
extern "C" const unsigned char quoda_interface_font_start[];
extern "C" const unsigned char quoda_interface_font_end[];

namespace toolkit::core::resources {

namespace {

// fsSelection bit 7: the face asks for its OS/2 typographic metrics.
constexpr unsigned kUseTypoMetrics = 1u << 7;

// round(m × scale × 256), halves away from zero, saturating; NaN gives 0.
std::int32_t metric_to_logical(std::int32_t metric, float logical_scale) {
  // With a 1000-unit em at 16 px the scale is 0.016, so an ascender of 880 gives 880 × 0.016 × 256
  // = 3604.48, stored as 3604.
  return support::saturating_cast<std::int32_t>(std::round(static_cast<float>(metric) * logical_scale * 256.0f));
}

struct OutlineBuilder {
  GlyphOutline* out;
};

// This and the next three are callbacks for FT_Outline_Decompose, with `user` pointing at the
// OutlineBuilder. A nonzero return would stop the walk. Coordinates need no scaling because
// outline() loads the glyph in font units.
int move_to(const FT_Vector* to, void* user) {
  auto* b = static_cast<OutlineBuilder*>(user);
  b->out->segments.push_back({OutlineSegment::Kind::Move, 0, 0, 0, 0, float(to->x), float(to->y)});
  return 0;
}
int line_to(const FT_Vector* to, void* user) {
  auto* b = static_cast<OutlineBuilder*>(user);
  b->out->segments.push_back({OutlineSegment::Kind::Line, 0, 0, 0, 0, float(to->x), float(to->y)});
  return 0;
}
int conic_to(const FT_Vector* c, const FT_Vector* to, void* user) {
  auto* b = static_cast<OutlineBuilder*>(user);
  b->out->segments.push_back(
      {OutlineSegment::Kind::Quad, float(c->x), float(c->y), 0, 0, float(to->x), float(to->y)});
  return 0;
}
int cubic_to(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  auto* b = static_cast<OutlineBuilder*>(user);
  b->out->segments.push_back({OutlineSegment::Kind::Cubic, float(c1->x), float(c1->y),
                              float(c2->x), float(c2->y), float(to->x), float(to->y)});
  return 0;
}

}  // namespace

// Also runs on the early returns of create(), so members may still be null. The face goes before
// its library: FT_Done_FreeType destroys faces still open in it, which would leave FT_Done_Face a
// dangling pointer.
FontFace::Impl::~Impl() {
  if (hb_font) hb_font_destroy(hb_font);
  if (hb_face) hb_face_destroy(hb_face);
  if (blob) hb_blob_destroy(blob);
  if (ft_face) FT_Done_Face(ft_face);
  if (library) FT_Done_FreeType(library);
}

FontFace::FontFace(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
FontFace::~FontFace() = default;

std::expected<std::shared_ptr<const FontFace>, FontError> FontFace::create(
    std::span<const std::byte> data, unsigned index) {
  auto impl = std::make_unique<Impl>();
  if (FT_Init_FreeType(&impl->library) != 0) {
    return std::unexpected(FontError{"font parser could not start"});
  }
  // The libraries take the length as FT_Long and as unsigned; a size that fits only one would be
  // cut short by the other's cast below.
  if (data.size() > static_cast<std::size_t>(std::numeric_limits<FT_Long>::max()) ||
      data.size() > std::numeric_limits<unsigned>::max()) {
    return std::unexpected(FontError{"font data too large"});
  }
  const FT_Error err =
      FT_New_Memory_Face(impl->library, reinterpret_cast<const FT_Byte*>(data.data()),
                         static_cast<FT_Long>(data.size()), static_cast<FT_Long>(index),
                         &impl->ft_face);
  if (err != 0) {
    impl->ft_face = nullptr;
    return std::unexpected(FontError{"font parser refused face " + std::to_string(index)});
  }
  // FontSet::create divides by the em size, so zero is refused here.
  if (!FT_IS_SCALABLE(impl->ft_face) || impl->ft_face->units_per_EM == 0) {
    return std::unexpected(FontError{"face has no scalable outlines"});
  }
  // Read-only mode without a destroy callback makes the blob point at the caller's bytes, neither
  // copying nor freeing them.
  impl->blob = hb_blob_create(reinterpret_cast<const char*>(data.data()),
                              static_cast<unsigned>(data.size()), HB_MEMORY_MODE_READONLY,
                              nullptr, nullptr);
  if (hb_face_count(impl->blob) <= index) {
    return std::unexpected(FontError{"text shaper refused face " + std::to_string(index)});
  }
  impl->hb_face = hb_face_create(impl->blob, index);
  impl->hb_font = hb_font_create(impl->hb_face);
  // hb_face_create returns an object even for unusable data, so a glyph count of zero is the sign
  // of failure.
  if (hb_face_get_glyph_count(impl->hb_face) == 0) {
    return std::unexpected(FontError{"text shaper found no glyphs"});
  }
  const FT_Face f = impl->ft_face;
  impl->ascender = f->ascender;
  impl->descender = f->descender;
  // FreeType's height is the baseline-to-baseline distance, so the gap is the remainder: ascender
  // 800, descender -200 and height 1100 leave 100. The tables below replace these values when
  // present.
  impl->line_gap = f->height - (f->ascender - f->descender);
  if (const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(f, FT_SFNT_HHEA))) {
    impl->ascender = hhea->Ascender;
    impl->descender = hhea->Descender;
    impl->line_gap = hhea->Line_Gap;
  }
  // Tested after hhea so that it wins. FreeType marks an absent OS/2 table with version 0xFFFF.
  if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
      os2 && os2->version != 0xFFFF && (os2->fsSelection & kUseTypoMetrics) != 0) {
    impl->ascender = os2->sTypoAscender;
    impl->descender = os2->sTypoDescender;
    impl->line_gap = os2->sTypoLineGap;
  }
  return std::shared_ptr<const FontFace>(new FontFace(std::move(impl)));
}

std::uint16_t FontFace::units_per_em() const { return impl_->ft_face->units_per_EM; }
std::int32_t FontFace::ascender() const { return impl_->ascender; }
std::int32_t FontFace::descender() const { return impl_->descender; }
std::int32_t FontFace::line_gap() const { return impl_->line_gap; }
std::int32_t FontFace::bbox_y_min() const { return impl_->ft_face->bbox.yMin; }
std::int32_t FontFace::bbox_y_max() const { return impl_->ft_face->bbox.yMax; }
std::uint32_t FontFace::glyph_count() const {
  return static_cast<std::uint32_t>(impl_->ft_face->num_glyphs);
}

std::uint16_t FontFace::glyph_for(char32_t code_point) const {
  return static_cast<std::uint16_t>(FT_Get_Char_Index(impl_->ft_face, code_point));
}

std::optional<GlyphOutline> FontFace::outline(std::uint16_t glyph) const {
  const FT_Face f = impl_->ft_face;
  if (glyph >= f->num_glyphs) return std::nullopt;
  // Loading overwrites the face's single glyph slot, although this method is const, so the outline
  // is copied out before any other load.
  if (FT_Load_Glyph(f, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) {
    return std::nullopt;
  }
  if (f->glyph->format != FT_GLYPH_FORMAT_OUTLINE || f->glyph->outline.n_points == 0) {
    return std::nullopt;
  }
  GlyphOutline out;
  OutlineBuilder builder{&out};
  const FT_Outline_Funcs funcs{move_to, line_to, conic_to, cubic_to, 0, 0};
  if (FT_Outline_Decompose(&f->glyph->outline, &funcs, &builder) != 0) return std::nullopt;
  FT_BBox box;
  // The control box includes off-curve points: it encloses the curves but can exceed their exact
  // bounds.
  FT_Outline_Get_CBox(&f->glyph->outline, &box);
  out.x_min = static_cast<float>(box.xMin);
  out.y_min = static_cast<float>(box.yMin);
  out.x_max = static_cast<float>(box.xMax);
  out.y_max = static_cast<float>(box.yMax);
  return out;
}

std::span<const std::byte> embedded_interface_font() {
  return {reinterpret_cast<const std::byte*>(quoda_interface_font_start),
          static_cast<std::size_t>(quoda_interface_font_end - quoda_interface_font_start)};
}

std::shared_ptr<const FontFace> load_interface_face() {
  auto face = FontFace::create(embedded_interface_font(), 0);
  if (!face) fatal("Failed to load font");
  return std::move(*face);
}

FontSet FontSet::create(std::shared_ptr<const FontFace> face, std::int32_t size,
                        float display_scale) {
  if (size < 1) fatal("font size must be positive");
  if (!(std::isfinite(display_scale) && display_scale > 0.0f)) {
    fatal("display scale must be finite and positive");
  }
  FontSet set;
  // 0.00390625 is 1/256: size 4096 over a 1000-unit em gives 16 / 1000 = 0.016 pixels per font
  // unit.
  set.logical_scale = static_cast<float>(size) * 0.00390625f /
                      static_cast<float>(face->units_per_em());
  set.physical_scale = display_scale * set.logical_scale;
  // The product of two finite factors can still overflow to infinity.
  if (!std::isfinite(set.physical_scale)) fatal("physical font scale must be finite");
  set.ascent = metric_to_logical(face->ascender(), set.logical_scale);
  // The descender is normally negative, so subtracting it adds height. At scale 0.016, metrics
  // 880, -120 and 500 give 3604 + 492 + 2048 = 6144, or 24 px. The sum is 64-bit because each term
  // may already sit at a 32-bit limit.
  const std::int64_t height = std::int64_t{set.ascent} -
                              metric_to_logical(face->descender(), set.logical_scale) +
                              metric_to_logical(face->line_gap(), set.logical_scale);
  set.line_height = static_cast<std::int32_t>(
      std::clamp<std::int64_t>(height, std::numeric_limits<std::int32_t>::min(),
                               std::numeric_limits<std::int32_t>::max()));
  set.size = size;
  set.display_scale = display_scale;
  set.face = std::move(face);
  return set;
}

std::vector<FontSet> create_font_list(const std::shared_ptr<const FontFace>& face,
                                      std::span<const std::uint8_t, 3> text_sizes,
                                      float display_scale) {
  // Whole pixels become logical units, such as 16 × 256 = 4096. A text size of 0 ends the program
  // in FontSet::create.
  return {FontSet::create(face, std::int32_t{text_sizes[1]} * 256, display_scale),
          FontSet::create(face, std::int32_t{text_sizes[2]} * 256, display_scale),
          FontSet::create(face, std::int32_t{text_sizes[0]} * 256, display_scale)};
}

bool rescale_font_list(std::vector<FontSet>& fonts, float display_scale) {
  bool changed = false;
  for (FontSet& f : fonts) {
    // NaN never compares equal, so it reaches FontSet::create and ends the program there.
    if (f.display_scale == display_scale) continue;
    f = FontSet::create(f.face, f.size, display_scale);
    changed = true;
  }
  return changed;
}

}  // namespace toolkit::core::resources
