/*
 * Maps between caret positions in the text and horizontal positions on screen, for both drawing
 * and pointer input. `draw` and `hit_test` each shape the text with `layout_single_line` and place
 * it with `text_origin`, so a tap lands where the glyphs were painted. Drawing turns byte offsets
 * into x through `caret_x_in_cluster`; `on_pointer` and `on_gesture` go the other way through
 * `hit_test` and `nearest_boundary`, then write caret and selection into the controller. Both
 * directions divide clusters by the same printable graphemes, so they must change together.
 * Offsets are bytes inside the layout and code points in the controller.
 */
#include "toolkit/widget/element/line_edit/layout.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "toolkit/core/diagnostics.hpp"
#include "toolkit/core/fatal.hpp"
#include "toolkit/core/resources/database.hpp"
#include "toolkit/core/resources/graphemes.hpp"
#include "toolkit/core/resources/text_resources.hpp"
#include "toolkit/core/resources/utf8.hpp"
#include "toolkit/draw/painter.hpp"
#include "toolkit/widget/element/line_edit/controller.hpp"

namespace toolkit::widget {

using core::Lu;
using core::resources::FontSet;
using core::resources::TextCluster;
using core::resources::TextLayout;
using core::resources::TextLine;

namespace {

// Logical pixels to `Lu`, 256 to the pixel: layouts measure in double pixels, boxes and the
// painter in `Lu`.
Lu units(double v) { return core::lu_from_float(static_cast<float>(v)); }

// Rejects the control ranges below 0x20 and 0x7F to 0x9F, which get no share of a cluster's width.
bool is_printable(char32_t c) { return c >= 0x20 && !(c >= 0x7F && c <= 0x9F); }

// The end of the text is accepted before `s[i]` is read. Bytes of the form 10xxxxxx continue a
// character: in the two bytes C3 A9, offset 1 is no boundary.
bool is_boundary(std::string_view s, std::size_t i) {
  return i == 0 || i == s.size() || (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80);
}

// The printable graphemes of a cluster: their start and end offsets in the text.
struct Grapheme {
  std::size_t start;
  std::size_t end;
};

// One printable code point is enough to keep a whole grapheme. For a cluster covering "a", a line
// feed and "b", the result holds two entries, and the line feed's bytes belong to neither.
std::vector<Grapheme> printable_graphemes(const TextCluster& cluster, std::string_view text) {
  const auto a = static_cast<std::size_t>(cluster.start);
  const auto b = static_cast<std::size_t>(cluster.end);
  // Checked before slicing, since the grapheme and UTF-8 steps below rely on whole characters.
  if (a > b || b > text.size() || !is_boundary(text, a) || !is_boundary(text, b)) {
    core::fatal("string slicing error: text cluster outside the text or inside a character");
  }
  const std::string_view part = text.substr(a, b - a);
  const std::vector<std::size_t> bounds = core::resources::grapheme_boundaries(part);
  std::vector<Grapheme> out;
  for (std::size_t g = 0; g + 1 < bounds.size(); ++g) {
    bool printable = false;
    for (std::size_t i = bounds[g]; i < bounds[g + 1] && !printable;) {
      const auto ch = core::resources::decode_utf8(part, i);
      printable = is_printable(ch.code_point);
      i += ch.length;
    }
    // `bounds` counts from the cluster's start, so `a` is added to give offsets in the whole text.
    if (printable) out.push_back({a + bounds[g], a + bounds[g + 1]});
  }
  return out;
}

// `f` is the fraction of the cluster passed in reading order. With x 10 and width 8, 0.25 gives 12
// left to right and 16 right to left.
double position_in(const TextCluster& c, double f) { return c.x + c.width * (c.rtl ? 1.0 - f : f); }

const FontSet* controller_font(const LineEditController& c, const core::resources::ResourceDatabase& r) {
  return r.font(c.font_index);
}

// The pieces of byte range [a, b) over the clusters of `line`, merged while they
// overlap or touch; in mixed-direction text one range can give several spans.
std::vector<std::pair<double, double>> spans_of(const TextLine& line, std::string_view text, std::size_t a,
                                                std::size_t b) {
  std::vector<std::pair<double, double>> out;
  std::optional<std::pair<double, double>> pending;
  for (const TextCluster& c : line.clusters) {
    const std::size_t lo_b = std::max<std::size_t>(a, static_cast<std::size_t>(c.start));
    const std::size_t hi_b = std::min<std::size_t>(b, static_cast<std::size_t>(c.end));
    // Clusters outside the range are skipped, and an empty range yields no spans at all.
    if (lo_b >= hi_b) continue;
    const double p = LineEdit::caret_x_in_cluster(c, text, lo_b);
    const double q = LineEdit::caret_x_in_cluster(c, text, hi_b);
    // In a right-to-left cluster the later byte lies further left, so the two ends are put in
    // order.
    const std::pair<double, double> piece{std::min(p, q), std::max(p, q)};
    // The small tolerance absorbs rounding between neighbouring clusters, so no seam shows in the
    // highlight. Pieces 0 to 8 and 8 to 12 become 0 to 12; a piece from 20 to 26 then starts a new
    // span. Only the latest span is compared, so merging depends on the order of the clusters.
    if (pending && pending->second + 1e-9 >= piece.first && piece.second >= pending->first - 1e-9) {
      pending = std::pair{std::min(pending->first, piece.first), std::max(pending->second, piece.second)};
    } else {
      if (pending) out.push_back(*pending);
      pending = piece;
    }
  }
  if (pending) out.push_back(*pending);
  return out;
}

core::BoxStyle filled(std::uint32_t color) {
  core::BoxStyle s;
  s.fill = color;
  return s;
}

std::string position_text(const char* what, float x, float y) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%s at position: %g, %g", what, static_cast<double>(x), static_cast<double>(y));
  return buf;
}

}  // namespace

TextLayout LineEdit::layout_single_line(const FontSet& font, std::string_view text) {
  const auto analysis = core::resources::ParagraphAnalysis::analyse(text);
  TextLine line = core::resources::shape_line(font, text, analysis, 0, text.size());
  // Font metrics are in 1/256 pixel, while the layout holds pixels.
  line.baseline = static_cast<double>(font.ascent) / 256.0;
  TextLayout layout;
  layout.font = font;
  layout.width = std::max(line.width, 0.0);
  layout.height = static_cast<double>(font.line_height) / 256.0;
  for (const auto& g : line.glyphs) {
    layout.min_glyph_y = std::min(layout.min_glyph_y, g.y);
    layout.max_glyph_y = std::max(layout.max_glyph_y, g.y);
  }
  layout.glyph_count = line.glyphs.size();
  // The line is moved away here, so the glyph extents and count have to be taken before.
  layout.lines.push_back(std::move(line));
  return layout;
}

// Counts the printable graphemes that end at or before `byte` and takes that share of the width.
// For a cluster at x 10, 8 wide, holding two one-byte graphemes from byte 4, byte 5 passes one of
// two and gives 14. Without printable graphemes the divisor is 1 and the result is the cluster's
// start edge.
double LineEdit::caret_x_in_cluster(const TextCluster& cluster, std::string_view text, std::size_t byte) {
  const std::vector<Grapheme> graphemes = printable_graphemes(cluster, text);
  std::size_t k = 0;
  for (const Grapheme& g : graphemes) {
    if (g.end > byte) break;
    ++k;
  }
  const double f = static_cast<double>(k) / static_cast<double>(std::max<std::size_t>(graphemes.size(), 1));
  return position_in(cluster, f);
}

std::size_t LineEdit::nearest_boundary(std::span<const TextCluster> clusters, std::string_view text, double x) {
  double best = std::numeric_limits<double>::infinity();
  std::size_t best_byte = 0;
  for (const TextCluster& c : clusters) {
    const std::vector<Grapheme> graphemes = printable_graphemes(c, text);
    const double n = static_cast<double>(std::max<std::size_t>(graphemes.size(), 1));
    auto consider = [&](std::size_t j, std::size_t byte) {
      const double d = std::abs(position_in(c, static_cast<double>(j) / n) - x);
      // The strict comparison lets the first candidate visited win a tie, such as the edge shared
      // by two clusters.
      if (d < best) {
        best = d;
        best_byte = byte;
      }
    };
    for (std::size_t j = 0; j < graphemes.size(); ++j) consider(j, graphemes[j].start);
    // The end is added once per cluster, because the loop offers starts only.
    consider(graphemes.size(), static_cast<std::size_t>(c.end));
  }
  return best_byte;
}

Lu LineEdit::text_origin(std::uint8_t alignment, Lu x0, Lu x1, double width) {
  // Computed in 64 bits so that extreme coordinates cannot overflow. In a box from 0 to 25600, a
  // layout 40 pixels wide leaves 15360 free: centring shifts it by 7680, right alignment by 15360.
  const std::int64_t free = std::int64_t{x1} - (std::int64_t{units(width)} + x0);
  std::int64_t offset = 0;
  if (alignment == 1) offset = std::max<std::int64_t>(free >> 1, 0);
  if (alignment > 1) offset = std::max<std::int64_t>(free, 0);
  return draw::saturate_i32(x0 + offset);
}

std::uint64_t LineEdit::hit_test(const LineEditController& controller, Lu x0, Lu x1,
                                 const core::resources::ResourceDatabase& resources, Lu px) {
  const FontSet* font = controller_font(controller, resources);
  if (font == nullptr) return 0;
  const TextLayout layout = layout_single_line(*font, controller.text);
  if (layout.lines.empty() || layout.lines.front().clusters.empty()) return 0;
  const Lu origin = text_origin(controller.alignment, x0, x1, layout.width);
  // Takes the position relative to the text origin, in pixels, as the clusters are measured.
  const double xr = (static_cast<double>(px) - origin) / 256.0;
  const std::size_t byte = nearest_boundary(layout.lines.front().clusters, controller.text, xr);
  if (byte == 0) return 0;
  return code_point_count(std::string_view(controller.text).substr(0, byte));
}

void LineEdit::draw(const LineEditController& controller, const InnerBox& box, draw::Painter& painter, bool focused) {
  const core::ToolkitContext* ctx = painter.toolkit();
  if (ctx == nullptr || ctx->resources == nullptr || ctx->resources->text() == nullptr) return;
  const FontSet* font = controller_font(controller, *ctx->resources);
  if (font == nullptr) return;
  const bool empty = controller.text.empty();
  const std::string_view shown = empty ? std::string_view(controller.placeholder) : std::string_view(controller.text);
  const TextLayout layout = layout_single_line(*font, shown);
  const std::uint32_t color = empty ? controller.placeholder_color : controller.text_color;
  const Lu lh = font->line_height;
  const Lu x = text_origin(controller.alignment, box.x0, box.x1, layout.width);
  // When the line is taller than the box the difference is negative, and the text overhangs top
  // and bottom about equally.
  const Lu ty = draw::saturate_i32(box.y0 + ((std::int64_t{box.y1} - box.y0 - lh) >> 1));

  core::ClipSpec clip;
  clip.x0 = box.x0;
  clip.y0 = box.y0;
  clip.x1 = box.x1;
  clip.y1 = box.y1;
  // A refused clip returns without `pop_clip`; past this point every path must reach the pop at
  // the end.
  if (!painter.push_clip(clip, 0, 0)) return;
  core::resources::TextAtlas& atlas = ctx->resources->text()->text_atlas();
  const TextLine* line = layout.lines.empty() ? nullptr : &layout.lines.front();
  auto draw_spans = [&](std::uint64_t from, std::uint64_t count, Lu dy, Lu height, std::uint32_t c) {
    if (line == nullptr) return;
    const std::size_t a = byte_offset_of(shown, from);
    // The sum saturates instead of wrapping, so an oversized count reaches the end of the text.
    const std::size_t b = byte_offset_of(shown, from > UINT64_MAX - count ? UINT64_MAX : from + count);
    for (const auto& [lo, hi] : spans_of(*line, shown, a, b)) {
      painter.rect(draw::saturate_i32(std::int64_t{x} + units(lo)), ty + dy, units(hi - lo), height, filled(c));
    }
  };
  // Drawn before the glyphs so that the highlight lies under them.
  if (focused && controller.selection) {
    draw_spans(controller.selection->start, controller.selection->length, 0, lh, controller.highlight_color);
  }
  painter.glyphs(x, ty, layout, color, 0, atlas);
  if (focused) {
    if (controller.composition) {
      draw_spans(controller.composition->start, code_point_count(controller.composition->text), lh - 512, 512,
                 controller.composition_color);
    }
    // An empty text keeps the caret at the origin, even while a placeholder is shown.
    Lu cx = 0;
    if (!empty && line != nullptr) {
      const std::size_t b = byte_offset_of(controller.text, controller.caret);
      // The line's end is the fallback when no cluster contains the caret's byte.
      double caret_x = line->width;
      if (!line->clusters.empty()) {
        const TextCluster& first = line->clusters.front();
        if (b < first.start) {
          caret_x = caret_x_in_cluster(first, shown, static_cast<std::size_t>(first.start));
        } else {
          for (const TextCluster& c : line->clusters) {
            // Both ends count as inside, so at a boundary shared by two clusters the first one
            // listed decides the position.
            if (c.start <= b && b <= c.end) {
              caret_x = caret_x_in_cluster(c, shown, b);
              break;
            }
          }
        }
      }
      cx = units(caret_x);
    }
    // Half the bar's width of 512 is taken off to centre it; the clamp keeps the whole bar visible
    // at the box's left edge.
    const Lu left = draw::saturate_i32(std::max<std::int64_t>(std::int64_t{x} + cx - 256, box.x0));
    painter.rect(left, ty, 512, lh, filled(controller.highlight_color));
  }
  painter.pop_clip();
}

bool LineEdit::on_pointer(LineEditController& controller, Lu x0, Lu x1,
                          const core::resources::ResourceDatabase& resources, float press_x, float current_x,
                          float local_x) {
  const Lu xl = core::lu_from_float(local_x);
  const float dx = current_x - press_x;
  const Lu d = core::lu_from_float(dx);
  // The press is known only in the track's coordinates, so its node-relative place is the pointer
  // minus the distance moved. With a press at 100, the pointer now at 130 and `local_x` 50, the
  // press was at 20.
  const std::uint64_t a = hit_test(controller, x0, x1, resources, draw::saturate_i32(std::int64_t{xl} - d));
  const std::uint64_t b = hit_test(controller, x0, x1, resources, xl);
  if (std::abs(dx) < 5.0f) return false;
  const std::uint64_t n = code_point_count(controller.text);
  const std::uint64_t a2 = std::min(a, n);
  const std::uint64_t b2 = std::min(b, n);
  // `start` must be the smaller index, while the caret stays at the pointer's end. Dragging from 5
  // back to 2 gives start 2, length 3 and caret 2.
  controller.selection = b2 < a2 ? LineEditController::Selection{b2, a2 - b2} : LineEditController::Selection{a2, b2 - a2};
  controller.caret = b2;
  return true;
}

bool LineEdit::on_gesture(LineEditController& controller, Lu x0, Lu x1,
                          const core::resources::ResourceDatabase& resources, const core::GestureEvent& gesture) {
  const std::uint64_t n = code_point_count(controller.text);
  if (gesture.kind == core::GestureKind::TapClick) {
    core::print_line(core::Stream::Out, position_text("TapClick", gesture.x, gesture.y));
    const std::uint64_t i = hit_test(controller, x0, x1, resources, core::lu_from_float(gesture.x));
    controller.caret = std::min(i, n);
    controller.selection.reset();
    return true;
  }
  if (gesture.kind == core::GestureKind::DoubleTapClick) {
    core::print_line(core::Stream::Out, position_text("DoubleTapClick", gesture.x, gesture.y));
    // On an empty text this leaves a selection of length 0, not an absent one.
    controller.selection = LineEditController::Selection{0, n};
    controller.caret = n;
    return true;
  }
  return false;
}

}  // namespace toolkit::widget
