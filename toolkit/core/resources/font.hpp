#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace toolkit::core::resources {

/// One segment of a glyph outline in font units (y up). Lines use `p`; quadratic
/// curves `c1`, `p`; cubic curves `c1`, `c2`, `p`. A `Move` starts a new contour.
struct OutlineSegment {
  enum class Kind : std::uint8_t { Move, Line, Quad, Cubic };
  Kind kind = Kind::Move;
  float c1x = 0, c1y = 0, c2x = 0, c2y = 0, x = 0, y = 0;
};

/// A glyph's outline and its control box in font units (y up).
struct GlyphOutline {
  std::vector<OutlineSegment> segments;
  float x_min = 0, y_min = 0, x_max = 0, y_max = 0;
};

/// Why a face could not be parsed.
struct FontError {
  std::string message;
};

/// A parsed OpenType face shared by every `FontSet` and text layout that uses it
/// (reference-counted, never modified after creation). It holds the face twice: as
/// read by the font parser (outlines, metrics) and by the text shaper. The font data
/// is borrowed and must outlive the face (the interface face reads data linked into
/// the program). Main thread only: the parsers keep per-face caches.
class FontFace {
 public:
  /// Parses face `index` of the font file or collection in `data` (borrowed for the
  /// face's life). Errors: the parser's refusal of the data or the index.
  static std::expected<std::shared_ptr<const FontFace>, FontError> create(
      std::span<const std::byte> data, unsigned index);
  ~FontFace();
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;

  /// Font units per em (1000 for the interface face).
  std::uint16_t units_per_em() const;
  /// Vertical metrics in font units: the horizontal header's values, or the OS/2
  /// typographic ones when the face sets USE_TYPO_METRICS.
  std::int32_t ascender() const;
  std::int32_t descender() const;
  std::int32_t line_gap() const;
  /// The face's bounding box over all glyphs, font units (y up).
  std::int32_t bbox_y_min() const;
  std::int32_t bbox_y_max() const;
  /// Number of glyphs of the face.
  std::uint32_t glyph_count() const;
  /// The glyph of a code point through the face's character map (0 when absent).
  std::uint16_t glyph_for(char32_t code_point) const;
  /// The glyph's outline in font units; none when the glyph has no outline (a space)
  /// or the identifier is out of range.
  std::optional<GlyphOutline> outline(std::uint16_t glyph) const;

  /// Parser objects for the text files of this module (font_impl.hpp); not for
  /// other callers.
  struct Impl;
  const Impl& impl() const { return *impl_; }

 private:
  explicit FontFace(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

/// The interface font data linked into the program: an OpenType collection of the
/// Noto Sans CJK faces. Any thread.
std::span<const std::byte> embedded_interface_font();

/// Face 0 of the embedded collection (Noto Sans CJK JP Regular), parsed once per
/// call. A parse failure ends the program with "Failed to load font". Main thread.
std::shared_ptr<const FontFace> load_interface_face();

/// One text size at one display scale over a face: the font of text layout and glyph
/// drawing. Cheap to copy (holds a counted reference to the face). Sizes and metrics
/// in logical units (1/256 px).
struct FontSet {
  std::shared_ptr<const FontFace> face;
  std::int32_t size = 0;
  float display_scale = 1.0f;
  float physical_scale = 0.0f;  ///< device pixels per font unit
  float logical_scale = 0.0f;   ///< logical pixels per font unit
  std::int32_t ascent = 0;
  std::int32_t line_height = 0;

  /// The font set of `face` at `size` (logical units) and `display_scale`. Ends the
  /// program with "font size must be positive" (size < 1), "display scale must be
  /// finite and positive", or "physical font scale must be finite". Main thread.
  static FontSet create(std::shared_ptr<const FontFace> face, std::int32_t size,
                        float display_scale);
};

/// The interface's font list: entry 0 at the theme's second text size, entry 1 at
/// its third, entry 2 at its first (`text_sizes` are whole pixels), all over `face`
/// at `display_scale`. Main thread.
std::vector<FontSet> create_font_list(const std::shared_ptr<const FontFace>& face,
                                      std::span<const std::uint8_t, 3> text_sizes,
                                      float display_scale);

/// Rebuilds every entry of `fonts` at `display_scale`, keeping faces and sizes, in
/// list order; an equal scale leaves the list untouched. Returns whether it rebuilt.
bool rescale_font_list(std::vector<FontSet>& fonts, float display_scale);

}  // namespace toolkit::core::resources
