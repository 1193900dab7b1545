/*
 * Turns text into shared layouts, cut or wrapped to a width in logical units where the mode asks
 * for it. A request first empties slots made with another font, then tries the slot of its mode,
 * and shapes the text again only on a miss. The text itself is not compared, so one cache must
 * serve one unchanging text.
 */
#include "toolkit/core/resources/text_layout_cache.hpp"

#include <algorithm>

#include "toolkit/core/fatal.hpp"

namespace toolkit::core::resources {

Lu layout_extent(double extent) { return lu_from_float(static_cast<float>(extent)); }

std::size_t cut_to_width(const FontSet& font, std::string_view text, Lu width) {
  const TextLayout whole = layout_text(font, text, false, 0.0);
  if (whole.lines.empty()) return 0;
  const TextLine& first = whole.lines.front();
  if (layout_extent(first.width) <= width) return static_cast<std::size_t>(first.end);
  // The running width of the clusters in text order; the candidate is the end of
  // the last cluster that still fits.
  std::size_t candidate = static_cast<std::size_t>(first.start);
  double running = 0;
  // With a width of 2560 (10 pixels) and clusters of 4 pixels each, the running width goes 4, 8,
  // 12; 12 gives 3072, so the candidate stays at the end of the second cluster.
  for (const TextCluster& c : first.clusters) {
    running += c.width;
    if (layout_extent(running) > width) break;
    candidate = static_cast<std::size_t>(c.end);
  }
  // Shaping the prefix alone can come out wider (kerning, ligatures, bidirectional
  // order): step back one cluster at a time until it fits.
  for (;;) {
    if (candidate == 0) return 0;
    const TextLayout cut = layout_text(font, text.substr(0, candidate), false, 0.0);
    if (layout_extent(cut.width) <= width) return candidate;
    std::size_t previous = 0;
    // The largest cluster start below the candidate is strictly smaller, so each round shortens
    // the prefix and the loop ends, at 0 at the latest.
    for (const TextCluster& c : first.clusters) {
      if (c.start < candidate) previous = std::max(previous, static_cast<std::size_t>(c.start));
    }
    candidate = previous;
  }
}

namespace {

bool same_font(const TextLayout& layout, const FontSet& font) {
  return layout.font.face == font.face && layout.font.size == font.size;
}

std::size_t slot_of(LayoutMode mode) { return mode == LayoutMode::Line || mode == LayoutMode::Paragraphs ? 0 : 1; }

bool uses_width(LayoutMode mode) { return mode == LayoutMode::CutLine || mode == LayoutMode::Wrapped; }

}  // namespace

std::shared_ptr<const TextLayout> TextLayoutCache::layout(const FontSet& font, std::string_view text, LayoutMode mode,
                                                          Lu width) {
  if (in_use_) fatal("already borrowed: text layout cache");
  in_use_ = true;
  for (auto& s : slots_) {
    if (s && (!s->layout || !same_font(*s->layout, font))) s.reset();
  }
  std::optional<Slot>& slot = slots_[slot_of(mode)];
  // A different width alone is still a hit for Line and Paragraphs.
  if (slot && slot->mode == mode && (!uses_width(mode) || slot->width == width)) {
    in_use_ = false;
    return slot->layout;
  }
  TextLayout made;
  switch (mode) {
    case LayoutMode::Line:
      made = layout_text(font, text, false, 0.0);
      break;
    case LayoutMode::CutLine:
      made = layout_text(font, text.substr(0, cut_to_width(font, text, width)), false, 0.0);
      break;
    case LayoutMode::Paragraphs:
      made = layout_text(font, text, false, 0.0);
      break;
    case LayoutMode::Wrapped:
      // Undoes the factor of 256: 2560 units become 10.0 pixels.
      made = layout_text(font, text, true, static_cast<double>(width) / 256.0);
      break;
  }
  // Callers holding the replaced layout keep it alive through their own share.
  slot = Slot{mode, width, std::make_shared<const TextLayout>(std::move(made))};
  in_use_ = false;
  return slot->layout;
}

}  // namespace toolkit::core::resources
