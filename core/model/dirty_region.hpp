#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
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
/// changes that affect everything add the whole image). The listed
/// rectangles never overlap, so the blit composes every pixel of them once.
/// Order matters: a new rectangle merges into the earliest listed one that
/// overlaps it enough. Not synchronised: used on the main thread through its
/// display record.
struct DirtyRegion {
  /// The most rectangles listed; more become their bounding box.
  static constexpr std::size_t kMaxRects = 32;

  std::vector<IRect> rects;

  /// Adds `rect`. One with w or h at most 0 is ignored. Otherwise it grows
  /// the first listed rectangle whose overlap with it covers more than half
  /// of the smaller of the two areas into the bounding union of both, and
  /// the other listed rectangles give up what that union covers (a listed
  /// one wholly inside it goes); when none qualifies, the parts of it that no
  /// listed rectangle covers are appended (at most four per listed one it
  /// overlaps). Past `kMaxRects` the list becomes its bounding box. Edges
  /// beyond +-2^30 pixels, which no display has, are cut off there; the
  /// arithmetic never overflows.
  void add_rect(IRect rect);

  friend bool operator==(const DirtyRegion&, const DirtyRegion&) = default;
};

/// The union of `rects` as rectangles that never overlap: in order, the
/// parts of each that no earlier one covers (a rectangle with w or h at
/// most 0 gives nothing). Edges are cut off at +-2^30 as above.
std::vector<IRect> disjoint_union(std::span<const IRect> rects);

}  // namespace core::model
