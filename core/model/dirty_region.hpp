#pragma once

#include <cstdint>
#include <vector>

namespace core::model {

/// An integer rectangle of a display image: x <= px < x + w, y <= py < y + h.
struct IRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t w = 0;
  std::int32_t h = 0;

  friend bool operator==(IRect, IRect) = default;
};

/// The rectangles of a display image that the display blit must recompose
/// (paint strokes, tools, layer operations and the blit itself add them;
/// changes that affect everything add the whole image). Order matters: a new
/// rectangle merges into the earliest listed one that overlaps it enough.
/// Entries may overlap. Not synchronised: used on the main thread through its
/// display record.
struct DirtyRegion {
  std::vector<IRect> rects;

  /// Adds `rect`. One with w or h at most 0 is ignored. Otherwise it grows
  /// the first listed rectangle whose overlap with it covers more than half
  /// of the smaller of the two areas into the bounding union of both (the
  /// grown one is not compared again); when none qualifies it is appended.
  /// All arithmetic is 32-bit signed and wraps, as the display's integer
  /// coordinates do.
  void add_rect(IRect rect);

  friend bool operator==(const DirtyRegion&, const DirtyRegion&) = default;
};

}  // namespace core::model
