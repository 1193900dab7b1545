/*
 * Copies, compacts and empties the recordings a paint produces, and decides which parts of the GPU
 * shape buffer need writing. Changed indices go through ShapeDirtyRanges::mark, which keeps a
 * short sorted list or gives it up for a full upload. plan_shape_writes then reads that list
 * together with the overlay flag and returns the writes. It leaves the marks as they are, so the
 * caller resets them after an upload.
 */
#include "toolkit/draw/renderer/shape_buffer.hpp"

#include <algorithm>
#include <bit>
#include <string>

#include <fmt/format.h>

#include "toolkit/core/fatal.hpp"

namespace toolkit::draw {

// ---------------------------------------------------------------------------
// ShapeBuffer

ShapeBuffer ShapeBuffer::clone() const {
  ShapeBuffer copy;
  copy.shapes = shapes;
  copy.identities = identities;
  copy.draw_events.reserve(draw_events.size());
  for (const DrawEvent& e : draw_events) {
    // The callback is uniquely owned, so the events can't be copied as a vector; an event without
    // a callback stays without one.
    copy.draw_events.push_back(
        DrawEvent{e.kind, e.callback ? e.callback->clone_box() : nullptr, e.shape_index});
  }
  copy.clip_records = clip_records;
  copy.clip_count = clip_count;
  copy.saved_masks = saved_masks;
  copy.clip_bitmask = clip_bitmask;
  return copy;
}

void ShapeBuffer::strip_draw_events() {
  if (!draw_events.empty()) {
    std::vector<std::uint64_t> holes;
    holes.reserve(draw_events.size());
    for (const DrawEvent& e : draw_events) holes.push_back(e.shape_index);
    // Sorted placeholder indices let one forward pass compact both arrays in place. `out` never
    // passes `i`, so no shape is overwritten before it is read: with A B C D and an event at 1, C
    // and D move to slots 1 and 2.
    std::sort(holes.begin(), holes.end());
    std::size_t out = 0;
    std::size_t h = 0;
    for (std::size_t i = 0; i < shapes.size(); ++i) {
      while (h < holes.size() && holes[h] < i) ++h;
      if (h < holes.size() && holes[h] == i) continue;
      shapes[out] = shapes[i];
      if (i < identities.size()) identities[out] = identities[i];
      ++out;
    }
    shapes.resize(out);
    identities.resize(std::min(out, identities.size()));
  }
  draw_events.clear();
}

void ShapeBuffer::clear_clip_state() {
  clip_records = {};
  clip_count = 0;
  saved_masks.clear();
  clip_bitmask = 0;
}

void ShapeBuffer::clear() {
  shapes.clear();
  identities.clear();
  draw_events.clear();
  clip_records = {};
  clip_count = 0;
  saved_masks.release();
  clip_bitmask = 0;
}

// ---------------------------------------------------------------------------
// ShapeDirtyRanges

void ShapeDirtyRanges::mark(std::uint32_t index) {
  if (full_upload_) return;
  // Adding 1 to the top index would wrap to 0, so the end stays put there.
  const std::uint32_t next = index == 0xFFFFFFFFu ? index : index + 1;
  // Indices marked in increasing order take this path. With {3,5} last, 4 changes nothing, 5 gives
  // {3,6} and 7 appends {7,8}.
  if (count_ > 0 && index >= ranges_[count_ - 1].start) {
    Range& last = ranges_[count_ - 1];
    if (last.end >= index) {
      last.end = std::max(last.end, next);
      return;
    }
    if (count_ == kMaxRanges) {
      set_full_upload();
      return;
    }
    ranges_[count_++] = Range{index, next};
    return;
  }
  // First range whose end is at least the index.
  const auto first = std::partition_point(ranges_.begin(), ranges_.begin() + count_,
                                          [&](const Range& r) { return r.end < index; });
  std::size_t pos = static_cast<std::size_t>(first - ranges_.begin());
  Range merged{index, next};
  std::size_t absorbed_end = pos;
  // Touching ranges merge as well, since neighbours must keep a gap. Marking 4 in {2,4} {5,8}
  // {10,12} absorbs the first two and leaves {2,8} {10,12}.
  while (absorbed_end < count_ && ranges_[absorbed_end].start <= merged.end) {
    merged.start = std::min(merged.start, ranges_[absorbed_end].start);
    merged.end = std::max(merged.end, ranges_[absorbed_end].end);
    ++absorbed_end;
  }
  const std::size_t removed = absorbed_end - pos;
  const std::size_t new_count = count_ - removed;
  if (new_count == kMaxRanges) {
    set_full_upload();
    return;
  }
  // Shift the tail so exactly one slot remains at `pos` for the merged range.
  if (removed == 0) {
    std::move_backward(ranges_.begin() + pos, ranges_.begin() + count_,
                       ranges_.begin() + count_ + 1);
  } else {
    std::move(ranges_.begin() + absorbed_end, ranges_.begin() + count_,
              ranges_.begin() + pos + 1);
  }
  ranges_[pos] = merged;
  count_ = new_count + 1;
}

std::uint64_t ShapeDirtyRanges::covered() const {
  std::uint64_t n = 0;
  for (std::size_t i = 0; i < count_; ++i) n += ranges_[i].end - ranges_[i].start;
  return n;
}

// ---------------------------------------------------------------------------
// Upload rules

std::vector<BufferWrite> plan_shape_writes(const ShapeUploadMarks& marks,
                                           std::uint64_t presented_count,
                                           std::uint64_t overlay_count, bool buffer_is_new) {
  constexpr std::uint64_t kShapeBytes = sizeof(Shape);
  std::vector<BufferWrite> writes;
  const std::uint64_t d = marks.dirty.covered();
  // With 10 presented shapes, 5 dirty ones cause one full write and 4 cause one write per range. A
  // count of 0 also lands here and writes nothing.
  if (buffer_is_new || marks.dirty.full_upload() || 2 * d >= presented_count) {
    if (presented_count > 0) writes.push_back(BufferWrite{0, 0, presented_count});
  } else {
    for (const ShapeDirtyRanges::Range& r : marks.dirty.ranges()) {
      if (r.end > presented_count) core::fatal("Dirty shape range outside the shape array");
      if (r.end <= r.start) continue;
      writes.push_back(BufferWrite{kShapeBytes * r.start, r.start, r.end - r.start});
    }
  }
  // The overlay's offset depends on `presented_count`, so a caller that changes this count must
  // also set `overlay_dirty`.
  if ((marks.overlay_dirty || buffer_is_new) && overlay_count > 0) {
    writes.push_back(BufferWrite{kShapeBytes * presented_count, presented_count, overlay_count});
  }
  return writes;
}

}  // namespace toolkit::draw
