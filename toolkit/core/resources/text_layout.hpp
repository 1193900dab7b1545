#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "toolkit/core/resources/font.hpp"

namespace toolkit::core::resources {

/// One positioned glyph: `x` from the line's left edge (pen plus the glyph's
/// horizontal offset) and `y` below the baseline (positive is down), both in logical
/// pixels; `glyph` is the face's glyph identifier.
struct LayoutGlyph {
  double x = 0;
  double y = 0;
  std::uint16_t glyph = 0;
};

/// One shaper cluster (normally one grapheme or one ligature): byte range in the
/// text (`end` is the logical end: the start of the logically next cluster of the
/// same run, or the run's end), pen position at its first glyph in visual order and
/// the sum of its glyphs' advances, logical pixels.
struct TextCluster {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  double x = 0;
  double width = 0;
  bool rtl = false;
};

/// One laid-out line: glyphs in visual order (left to right), clusters in logical
/// order (ascending `start`), its byte range (`end` includes the spaces and tabs
/// consumed at a wrap point, never the line feed), its advance width, its baseline
/// from the layout's top and the index of its first glyph in the layout.
struct TextLine {
  std::vector<LayoutGlyph> glyphs;
  std::vector<TextCluster> clusters;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  double width = 0;
  double baseline = 0;
  std::uint64_t first_glyph = 0;
};

/// Laid-out text: lines top to bottom, a copy of the font it was made with (so it
/// stays drawable after the interface's font list is rebuilt), the widest line,
/// the total height (lines × line height), the glyph count and the extreme glyph
/// offsets below the baseline (both start at 0). Positions in logical pixels; byte
/// offsets into the string given to `layout_text`. A plain value owning its lists.
struct TextLayout {
  std::vector<TextLine> lines;
  FontSet font;
  double width = 0;
  double height = 0;
  std::uint64_t glyph_count = 0;
  double min_glyph_y = 0;
  double max_glyph_y = 0;
};

/// The bidirectional analysis of one paragraph (a text without line feeds): its
/// embedding levels, base level and whether it is purely left-to-right. Owns its
/// analysis objects; main thread (or any single thread).
class ParagraphAnalysis {
 public:
  /// Analyses `paragraph`: the base level comes from the first strong character
  /// (isolates skipped); a paragraph without one is left-to-right. Invalid UTF-8
  /// bytes count as U+FFFD each. Never fails.
  static ParagraphAnalysis analyse(std::string_view paragraph);
  ParagraphAnalysis(ParagraphAnalysis&&) noexcept;
  ParagraphAnalysis& operator=(ParagraphAnalysis&&) noexcept;
  ~ParagraphAnalysis();

  /// Base level 0 and no right-to-left, Arabic-number or embedding/override/
  /// isolate character: lines need no reordering.
  bool is_pure_ltr() const;
  /// 0 left-to-right, 1 right-to-left.
  std::uint8_t base_level() const;

  struct Impl;
  const Impl& impl() const { return *impl_; }

 private:
  explicit ParagraphAnalysis(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

/// Lays out UTF-8 `text` in `font`: paragraphs at line feeds (a carriage return
/// before one is dropped), bidirectional reordering, script runs, shaping with the
/// face, and with `wrap` set, wrapping at line-break opportunities to `max_width`
/// logical pixels (negative and NaN widths count as 0; unused without `wrap`). A
/// pure function of its inputs; never fails (invalid UTF-8 bytes lay out as
/// U+FFFD). Main thread (the face's parsers are not shared between threads).
TextLayout layout_text(const FontSet& font, std::string_view text, bool wrap, double max_width);

/// Shapes bytes [from, to) of `paragraph` (analysed as `analysis`) as one line:
/// runs in visual order, clusters sorted by start; `start` = from, `end` = to,
/// `baseline` and `first_glyph` 0. An empty range gives an empty line. Offsets must
/// lie on character boundaries.
TextLine shape_line(const FontSet& font, std::string_view paragraph,
                    const ParagraphAnalysis& analysis, std::size_t from, std::size_t to);

/// Appends the glyphs and clusters of run [a, b) of `paragraph`, shaped in the
/// given direction split by script, to `line`, advancing the pen kept in
/// `line.width`. Control characters (U+0000–U+001F, U+007F–U+009F) produce nothing.
void shape_run(const FontSet& font, std::string_view paragraph, std::size_t a, std::size_t b,
               bool rtl, TextLine& line);

}  // namespace toolkit::core::resources
