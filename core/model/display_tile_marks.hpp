#pragma once

#include <array>
#include <cstdint>
#include <shared_mutex>

#include "mathlib/data/bitvec.hpp"
#include "mathlib/vec.hpp"

namespace core::model {

/// Which 128 x 128 tiles of a texture set's display texture are out of date:
/// one bit per tile, numbered row by row (ceil(width / 128) tiles per row),
/// beside the display's size in pixels (0 x 0 while there is none). Painting
/// marks single tiles, layer operations and restores mark all, and the
/// frame's GPU preparation takes the marks and uploads those tiles.
///
/// Written from several threads (brush worker, main thread), so every access
/// takes the lock, writers exclusively. A copy starts with a copy of the
/// marks under the source's read lock.
class DisplayTileMarks {
 public:
  /// Tile edge in pixels.
  static constexpr std::int32_t kTileSize = 128;

  DisplayTileMarks() = default;
  DisplayTileMarks(const DisplayTileMarks& other);
  DisplayTileMarks& operator=(const DisplayTileMarks& other);

  /// Sizes the marks for a display of `size` pixels (negative sides count as
  /// 0) with every tile marked. Any thread.
  void resize(mathlib::IVec2 size);
  /// The display size the marks were made for. Any thread.
  mathlib::IVec2 size() const;
  /// Tiles per row and tile rows for the current size.
  mathlib::IVec2 tile_grid() const;

  /// Marks every tile (a word fill; the bits past the length stay 0). Any
  /// thread.
  void mark_all();
  /// Marks tile `index`. An index at or past the number of tiles is a broken
  /// invariant: the program ends with "Index out of bounds". Any thread.
  void mark(std::uint64_t index);
  /// Marks the tiles that `tiles_covering_uv_triangle` lists for the UV
  /// triangle `uv` on the current display size, computed and set under one
  /// hold of the lock, so a resize cannot come between them. Nothing for an
  /// empty display. Any thread.
  void mark_uv_triangle(const std::array<mathlib::Vec2, 3>& uv);
  /// The current marks, leaving them as they are. Any thread.
  mathlib::data::BitVec marks() const;
  /// The current marks; every mark is then cleared. Any thread.
  mathlib::data::BitVec take();

  /// Marks never take part in comparing records.
  friend bool operator==(const DisplayTileMarks&, const DisplayTileMarks&) { return true; }

 private:
  mutable std::shared_mutex mutex_;
  mathlib::data::BitVec bits_;
  mathlib::IVec2 size_;
};

}  // namespace core::model
