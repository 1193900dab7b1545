/*
 * Keeps one out-of-date bit per display tile, with the display size beside it, behind a shared
 * mutex. Resizing replaces bits and size in one exclusive hold, marking sets bits, and taking
 * copies the bits out and clears them. Reads and copies hold the lock shared.
 */
#include "core/model/display_tile_marks.hpp"

#include <mutex>

#include "core/model/tile_coverage.hpp"

namespace core::model {

namespace {

std::int32_t tiles_along(std::int32_t pixels) {
  // Rounds up without adding to `pixels`, so a huge side cannot overflow: 128 gives 127 / 128 + 1
  // = 1, and 129 gives 2.
  return pixels <= 0 ? 0 : (pixels - 1) / DisplayTileMarks::kTileSize + 1;
}

}  // namespace

DisplayTileMarks::DisplayTileMarks(const DisplayTileMarks& other) {
  std::shared_lock lock(other.mutex_);
  bits_ = other.bits_;
  size_ = other.size_;
}

DisplayTileMarks& DisplayTileMarks::operator=(const DisplayTileMarks& other) {
  if (this == &other) return *this;
  // Goes through locals so that the two mutexes are never held together; two objects assigned to
  // each other on different threads cannot deadlock.
  mathlib::data::BitVec bits;
  mathlib::IVec2 size;
  {
    std::shared_lock lock(other.mutex_);
    bits = other.bits_;
    size = other.size_;
  }
  std::unique_lock lock(mutex_);
  bits_ = std::move(bits);
  size_ = size;
  return *this;
}

void DisplayTileMarks::resize(mathlib::IVec2 size) {
  mathlib::IVec2 clamped{size.x > 0 ? size.x : 0, size.y > 0 ? size.y : 0};
  // Each factor is widened before the product is formed. A display of 300 x 130 pixels needs 3 * 2
  // = 6 bits.
  auto count = static_cast<std::size_t>(tiles_along(clamped.x)) * static_cast<std::size_t>(tiles_along(clamped.y));
  std::unique_lock lock(mutex_);
  bits_ = mathlib::data::BitVec(count);
  size_ = clamped;
}

mathlib::IVec2 DisplayTileMarks::size() const {
  std::shared_lock lock(mutex_);
  return size_;
}

mathlib::IVec2 DisplayTileMarks::tile_grid() const {
  mathlib::IVec2 s = size();
  return {tiles_along(s.x), tiles_along(s.y)};
}

void DisplayTileMarks::mark_all() {
  std::unique_lock lock(mutex_);
  bits_.fill(true);
}

void DisplayTileMarks::mark(std::uint64_t index) {
  std::unique_lock lock(mutex_);
  bits_.set(static_cast<std::size_t>(index));
}

void DisplayTileMarks::mark_uv_triangle(const std::array<mathlib::Vec2, 3>& uv) {
  std::unique_lock lock(mutex_);
  // The grid of `tiles_covering_uv_triangle` is this one for a non-empty
  // size, so every index it lists is a bit of `bits_`.
  for (std::uint64_t tile : tiles_covering_uv_triangle(uv, size_.x, size_.y, kTileSize))
    bits_.set(static_cast<std::size_t>(tile));
}

mathlib::data::BitVec DisplayTileMarks::marks() const {
  std::shared_lock lock(mutex_);
  return bits_;
}

mathlib::data::BitVec DisplayTileMarks::take() {
  // One exclusive hold spans the copy and the clearing, so a mark from another thread lands either
  // in this result or in the next one and is not lost between them.
  std::unique_lock lock(mutex_);
  mathlib::data::BitVec taken = bits_;
  bits_.fill(false);
  return taken;
}

}  // namespace core::model
