#include "toolkit/core/resources/text_layout.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include <unicode/ubidi.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utext.h>

#include "toolkit/core/fatal.hpp"
#include "toolkit/core/resources/font_impl.hpp"
#include "toolkit/core/resources/utf8.hpp"

// Sections: paragraph analysis · shaping runs and lines · line breaks · layout_text.

namespace toolkit::core::resources {

namespace {

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

bool is_space_or_tab(char c) { return c == ' ' || c == '\t'; }

// Bidirectional classes that make a paragraph need reordering.
bool needs_bidi(char32_t c) {
  switch (u_charDirection(static_cast<UChar32>(c))) {
    case U_RIGHT_TO_LEFT:
    case U_RIGHT_TO_LEFT_ARABIC:
    case U_ARABIC_NUMBER:
    case U_LEFT_TO_RIGHT_EMBEDDING:
    case U_LEFT_TO_RIGHT_OVERRIDE:
    case U_RIGHT_TO_LEFT_EMBEDDING:
    case U_RIGHT_TO_LEFT_OVERRIDE:
    case U_LEFT_TO_RIGHT_ISOLATE:
    case U_RIGHT_TO_LEFT_ISOLATE:
    case U_FIRST_STRONG_ISOLATE:
      return true;
    default:
      return false;
  }
}

struct UBiDiCloser {
  void operator()(UBiDi* b) const { ubidi_close(b); }
};
using BidiPtr = std::unique_ptr<UBiDi, UBiDiCloser>;

}  // namespace

// ============================================================================
// Paragraph analysis
// ============================================================================

struct ParagraphAnalysis::Impl {
  bool pure_ltr = true;
  std::uint8_t base_level = 0;
  // Only for paragraphs that need reordering: the UTF-16 copy ICU analyses and the
  // maps between its indices and byte offsets of the paragraph.
  std::vector<UChar> utf16;
  std::vector<std::int32_t> u16_of_byte;  // size n + 1; valid at character starts
  std::vector<std::uint32_t> byte_of_u16;  // size utf16.size() + 1
  BidiPtr para;
};

ParagraphAnalysis::ParagraphAnalysis(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ParagraphAnalysis::ParagraphAnalysis(ParagraphAnalysis&&) noexcept = default;
ParagraphAnalysis& ParagraphAnalysis::operator=(ParagraphAnalysis&&) noexcept = default;
ParagraphAnalysis::~ParagraphAnalysis() = default;
bool ParagraphAnalysis::is_pure_ltr() const { return impl_->pure_ltr; }
std::uint8_t ParagraphAnalysis::base_level() const { return impl_->base_level; }

ParagraphAnalysis ParagraphAnalysis::analyse(std::string_view p) {
  auto impl = std::make_unique<Impl>();
  bool reorder = false;
  for (std::size_t i = 0; i < p.size();) {
    const Utf8Char ch = decode_utf8(p, i);
    if (needs_bidi(ch.code_point)) {
      reorder = true;
      break;
    }
    i += ch.length;
  }
  if (!reorder) return ParagraphAnalysis(std::move(impl));

  impl->pure_ltr = false;
  impl->u16_of_byte.assign(p.size() + 1, 0);
  impl->utf16.reserve(p.size());
  impl->byte_of_u16.reserve(p.size() + 1);
  for (std::size_t i = 0; i < p.size();) {
    const Utf8Char ch = decode_utf8(p, i);
    impl->u16_of_byte[i] = static_cast<std::int32_t>(impl->utf16.size());
    char32_t c = ch.code_point;
    // Paragraph separators inside one of our paragraphs (a carriage return, U+2029 and
    // the like) would make ICU split it; they separate nothing here, so the analysis
    // sees them as spaces.
    if (u_charDirection(static_cast<UChar32>(c)) == U_BLOCK_SEPARATOR) c = U' ';
    if (c >= 0x10000) {
      impl->utf16.push_back(static_cast<UChar>(0xD800 + ((c - 0x10000) >> 10)));
      impl->utf16.push_back(static_cast<UChar>(0xDC00 + ((c - 0x10000) & 0x3FF)));
      impl->byte_of_u16.push_back(static_cast<std::uint32_t>(i));
      impl->byte_of_u16.push_back(static_cast<std::uint32_t>(i));
    } else {
      impl->utf16.push_back(static_cast<UChar>(c));
      impl->byte_of_u16.push_back(static_cast<std::uint32_t>(i));
    }
    i += ch.length;
  }
  impl->u16_of_byte[p.size()] = static_cast<std::int32_t>(impl->utf16.size());
  impl->byte_of_u16.push_back(static_cast<std::uint32_t>(p.size()));

  UErrorCode err = U_ZERO_ERROR;
  BidiPtr para(ubidi_openSized(static_cast<std::int32_t>(impl->utf16.size()), 0, &err));
  if (U_SUCCESS(err)) {
    ubidi_setPara(para.get(), impl->utf16.data(), static_cast<std::int32_t>(impl->utf16.size()),
                  UBIDI_DEFAULT_LTR, nullptr, &err);
  }
  if (U_FAILURE(err)) fatal("bidirectional analysis failed");
  impl->base_level = ubidi_getParaLevel(para.get()) & 1;
  impl->para = std::move(para);
  return ParagraphAnalysis(std::move(impl));
}

// ============================================================================
// Shaping runs and lines
// ============================================================================

namespace {

hb_buffer_t* shaping_buffer() {
  struct Holder {
    hb_buffer_t* buffer = hb_buffer_create();
    ~Holder() { hb_buffer_destroy(buffer); }
  };
  thread_local Holder holder;
  return holder.buffer;
}

bool is_scriptless(UScriptCode s) {
  return s == USCRIPT_COMMON || s == USCRIPT_INHERITED || s == USCRIPT_UNKNOWN;
}

struct ScriptRun {
  std::size_t start;
  std::size_t end;
  UScriptCode script;  // USCRIPT_COMMON when the run has no script
};

void split_scripts(std::string_view p, std::size_t a, std::size_t b, std::vector<ScriptRun>& out) {
  out.clear();
  std::size_t run_start = a;
  UScriptCode current = USCRIPT_COMMON;
  for (std::size_t i = a; i < b;) {
    const Utf8Char ch = decode_utf8(p, i);
    UErrorCode err = U_ZERO_ERROR;
    const UScriptCode s = uscript_getScript(static_cast<UChar32>(ch.code_point), &err);
    if (U_SUCCESS(err) && !is_scriptless(s)) {
      if (is_scriptless(current)) {
        current = s;  // a leading stretch of common characters joins the first run
      } else if (s != current) {
        out.push_back({run_start, i, current});
        run_start = i;
        current = s;
      }
    }
    i += ch.length;
  }
  out.push_back({run_start, b, current});
}

void shape_script_run(const FontSet& font, std::string_view p, const ScriptRun& run, bool rtl,
                      TextLine& line) {
  hb_buffer_t* buf = shaping_buffer();
  hb_buffer_clear_contents(buf);
  hb_buffer_set_content_type(buf, HB_BUFFER_CONTENT_TYPE_UNICODE);
  for (std::size_t i = run.start; i < run.end;) {
    const Utf8Char ch = decode_utf8(p, i);
    if (!is_control(ch.code_point)) {
      hb_buffer_add(buf, ch.code_point, static_cast<unsigned>(i));
    }
    i += ch.length;
  }
  if (hb_buffer_get_length(buf) == 0) return;
  hb_buffer_set_direction(buf, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
  if (!is_scriptless(run.script)) {
    hb_buffer_set_script(buf, hb_script_from_string(uscript_getShortName(run.script), -1));
  }
  hb_buffer_guess_segment_properties(buf);
  hb_shape(font.face->impl().hb_font, buf, nullptr, 0);

  unsigned count = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &count);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, nullptr);
  const double scale = font.logical_scale;
  double pen = line.width;
  for (unsigned g = 0; g < count;) {
    const unsigned cluster = info[g].cluster;
    unsigned next = g + 1;
    while (next < count && info[next].cluster == cluster) ++next;
    TextCluster c;
    c.start = cluster;
    if (rtl) {
      c.end = g == 0 ? run.end : info[g - 1].cluster;
    } else {
      c.end = next == count ? run.end : info[next].cluster;
    }
    c.x = pen;
    c.rtl = rtl;
    for (unsigned k = g; k < next; ++k) {
      line.glyphs.push_back({pen + pos[k].x_offset * scale, -(pos[k].y_offset * scale),
                             static_cast<std::uint16_t>(info[k].codepoint)});
      pen += pos[k].x_advance * scale;
    }
    c.width = pen - c.x;
    line.clusters.push_back(c);
    g = next;
  }
  line.width = pen;
}

}  // namespace

void shape_run(const FontSet& font, std::string_view p, std::size_t a, std::size_t b, bool rtl,
               TextLine& line) {
  thread_local std::vector<ScriptRun> runs;
  split_scripts(p, a, b, runs);
  if (rtl) {
    for (auto it = runs.rbegin(); it != runs.rend(); ++it) shape_script_run(font, p, *it, true, line);
  } else {
    for (const ScriptRun& r : runs) shape_script_run(font, p, r, false, line);
  }
}

TextLine shape_line(const FontSet& font, std::string_view p, const ParagraphAnalysis& analysis,
                    std::size_t from, std::size_t to) {
  TextLine line;
  line.start = from;
  line.end = to;
  if (from >= to) return line;
  const ParagraphAnalysis::Impl& a = analysis.impl();
  if (a.pure_ltr) {
    shape_run(font, p, from, to, false, line);
  } else {
    UErrorCode err = U_ZERO_ERROR;
    BidiPtr bidi_line(ubidi_openSized(0, 0, &err));
    const std::int32_t s16 = a.u16_of_byte[from];
    const std::int32_t e16 = a.u16_of_byte[to];
    if (U_SUCCESS(err)) ubidi_setLine(a.para.get(), s16, e16, bidi_line.get(), &err);
    const std::int32_t runs = U_SUCCESS(err) ? ubidi_countRuns(bidi_line.get(), &err) : 0;
    if (U_FAILURE(err)) fatal("bidirectional line reordering failed");
    for (std::int32_t r = 0; r < runs; ++r) {
      std::int32_t start = 0;
      std::int32_t length = 0;
      const UBiDiDirection dir = ubidi_getVisualRun(bidi_line.get(), r, &start, &length);
      const std::size_t ra = a.byte_of_u16[static_cast<std::size_t>(s16 + start)];
      const std::size_t rb = a.byte_of_u16[static_cast<std::size_t>(s16 + start + length)];
      shape_run(font, p, ra, rb, dir == UBIDI_RTL, line);
    }
  }
  std::sort(line.clusters.begin(), line.clusters.end(),
            [](const TextCluster& l, const TextCluster& r) { return l.start < r.start; });
  return line;
}

// ============================================================================
// Line breaks
// ============================================================================

namespace {

struct BreakIteratorCloser {
  void operator()(UBreakIterator* b) const { ubrk_close(b); }
};

// Every UAX #14 break opportunity of `p` (allowed and mandatory, with the end),
// as byte offsets in ascending order.
std::vector<std::size_t> line_breaks(std::string_view p) {
  thread_local std::unique_ptr<UBreakIterator, BreakIteratorCloser> iter;
  UErrorCode err = U_ZERO_ERROR;
  if (!iter) {
    iter.reset(ubrk_open(UBRK_LINE, "", nullptr, 0, &err));
    if (U_FAILURE(err)) fatal("line break analysis failed");
  }
  UText text = UTEXT_INITIALIZER;
  utext_openUTF8(&text, p.data(), static_cast<std::int64_t>(p.size()), &err);
  ubrk_setUText(iter.get(), &text, &err);
  if (U_FAILURE(err)) fatal("line break analysis failed");
  std::vector<std::size_t> out;
  for (std::int32_t b = ubrk_first(iter.get()); b != UBRK_DONE; b = ubrk_next(iter.get())) {
    if (b > 0) out.push_back(static_cast<std::size_t>(b));
  }
  utext_close(&text);
  if (out.empty() || out.back() != p.size()) out.push_back(p.size());
  return out;
}

// The largest element of sorted `v` that is <= limit (or < limit when `strict`),
// if it is greater than `floor`.
std::optional<std::size_t> largest_break(const std::vector<std::size_t>& v, std::size_t limit,
                                         bool strict, std::size_t floor) {
  auto it = strict ? std::lower_bound(v.begin(), v.end(), limit)
                   : std::upper_bound(v.begin(), v.end(), limit);
  if (it == v.begin()) return std::nullopt;
  const std::size_t b = *std::prev(it);
  if (b > floor) return b;
  return std::nullopt;
}

}  // namespace

// ============================================================================
// layout_text
// ============================================================================

namespace {

struct LayoutBuilder {
  TextLayout& layout;
  double y = 0;

  void add(TextLine line, std::size_t paragraph_offset) {
    for (TextCluster& c : line.clusters) {
      c.start += paragraph_offset;
      c.end += paragraph_offset;
    }
    line.start += paragraph_offset;
    line.end += paragraph_offset;
    line.baseline = y + layout.font.ascent / 256.0;
    line.first_glyph = layout.glyph_count;
    y += layout.font.line_height / 256.0;
    layout.glyph_count += line.glyphs.size();
    layout.width = std::max(layout.width, line.width);
    for (const LayoutGlyph& g : line.glyphs) {
      layout.min_glyph_y = std::min(layout.min_glyph_y, g.y);
      layout.max_glyph_y = std::max(layout.max_glyph_y, g.y);
    }
    layout.lines.push_back(std::move(line));
  }
};

// Every step of the line loop below looks at the clusters near the line it
// builds, so wrapping takes time in proportion to the paragraph (plus the
// shaping of each line), however many lines it makes. The clusters are in
// ascending `start` order (`shape_line` sorts them); their ends ascend too,
// as each cluster ends where the logically next one starts.
void wrap_paragraph(const FontSet& font, std::string_view p, const ParagraphAnalysis& analysis,
                    const TextLine& whole, double max_width, std::size_t offset,
                    LayoutBuilder& out) {
  const std::size_t n = p.size();
  const std::vector<TextCluster>& c = whole.clusters;
  std::vector<std::size_t> ends;
  ends.reserve(c.size());
  for (const TextCluster& cl : c) ends.push_back(cl.end);
  // Should a shaper ever give clusters whose ends do not ascend, the
  // searches below fall back to walking every cluster, with the same result.
  const bool ends_ascend = std::is_sorted(ends.begin(), ends.end());
  std::vector<std::size_t> breaks;
  {
    const std::vector<std::size_t> all = line_breaks(p);
    std::vector<std::size_t> sorted_ends = ends;
    if (!ends_ascend) std::sort(sorted_ends.begin(), sorted_ends.end());
    for (std::size_t b : all) {
      if (std::binary_search(sorted_ends.begin(), sorted_ends.end(), b)) breaks.push_back(b);
    }
  }
  // The end of the last cluster (in cluster order) that ends before `pos`,
  // or the first cluster's end when none does.
  auto last_end_before = [&](std::size_t pos) {
    if (ends_ascend) {
      const auto it = std::lower_bound(ends.begin(), ends.end(), pos);
      return it == ends.begin() ? ends.front() : *std::prev(it);
    }
    std::size_t shorter = ends.front();
    for (std::size_t e : ends) {
      if (e < pos) shorter = e;
    }
    return shorter;
  };
  // The first cluster (in cluster order) that starts at `pos` and runs past
  // it, if any.
  auto cluster_starting_at = [&](std::size_t pos) -> const TextCluster* {
    auto it = std::lower_bound(c.begin(), c.end(), pos,
                               [](const TextCluster& cl, std::size_t at) { return cl.start < at; });
    for (; it != c.end() && it->start == pos; ++it) {
      if (it->end > pos) return &*it;
    }
    return nullptr;
  };

  std::size_t start = 0;
  // The first cluster ending after `start`: every cluster before it ends at
  // or before an earlier line's start, so the search resumes where the last
  // line's left off.
  std::size_t k = 0;
  while (start < n) {
    // Candidate: the clusters from the first one ending after `start` that fit.
    while (k < c.size() && c[k].end <= start) ++k;
    const bool has_k = k < c.size();
    std::size_t pos = n;
    if (has_k) {
      double sum = 0;
      std::size_t last = k;
      for (std::size_t i = k; i < c.size(); ++i) {
        if (i != k && sum + c[i].width > max_width) break;
        sum += c[i].width;
        last = i;
      }
      pos = c[last].end;
    }
    if (auto b = largest_break(breaks, pos, false, start)) pos = *b;

    TextLine line;
    for (;;) {
      std::size_t trim = pos;
      while (trim > start && is_space_or_tab(p[trim - 1])) --trim;
      line = shape_line(font, p, analysis, start, trim);
      if (line.width <= max_width || !has_k || pos <= c[k].end) break;
      if (auto b = largest_break(breaks, pos, true, start)) {
        pos = *b;
      } else {
        pos = last_end_before(pos);
      }
      if (pos <= start) {  // cannot happen with monotone cluster ends; never loop forever
        pos = c[k].end;
      }
    }
    // Spaces and tabs after the line are consumed by it.
    while (const TextCluster* cl = cluster_starting_at(pos)) {
      const std::string_view chars = p.substr(cl->start, cl->end - cl->start);
      if (!std::all_of(chars.begin(), chars.end(), is_space_or_tab)) break;
      pos = cl->end;
    }
    line.start = start;
    line.end = pos;
    out.add(std::move(line), offset);
    start = pos;
  }
}

}  // namespace

TextLayout layout_text(const FontSet& font, std::string_view text, bool wrap, double max_width) {
  if (!(max_width > 0)) max_width = 0;  // negatives and NaN
  TextLayout layout;
  layout.font = font;
  LayoutBuilder builder{layout};
  std::size_t offset = 0;
  for (;;) {
    const std::size_t lf = text.find('\n', offset);
    const std::size_t stop = lf == std::string_view::npos ? text.size() : lf;
    std::string_view p = text.substr(offset, stop - offset);
    if (!p.empty() && p.back() == '\r') p.remove_suffix(1);
    const ParagraphAnalysis analysis = ParagraphAnalysis::analyse(p);
    TextLine whole = shape_line(font, p, analysis, 0, p.size());
    if (wrap && !p.empty() && max_width < whole.width) {
      wrap_paragraph(font, p, analysis, whole, max_width, offset, builder);
    } else {
      builder.add(std::move(whole), offset);
    }
    if (lf == std::string_view::npos) break;
    offset = lf + 1;
  }
  layout.height = builder.y;
  return layout;
}

}  // namespace toolkit::core::resources
