/*
 * Checks the recording buffer and the planning of its uploads. Shapes and identities are parallel
 * arrays, draw events point into them by index, and the buffer owns the event callbacks. For
 * uploads, changed shape indices are marked in ShapeDirtyRanges, which gathers them into at most
 * 16 ranges or falls back to a full upload. plan_shape_writes then turns those marks into buffer
 * writes, with the overlay shapes placed directly behind the presented ones.
 */
#include "toolkit/draw/renderer/shape_buffer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_helpers.hpp"

namespace toolkit::draw {
namespace {

using testing::CountingCallback;
using testing::rect_shape;
using testing::recording;
using Range = ShapeDirtyRanges::Range;

// The shader reads these records by fixed offsets, so moving or widening a field here without
// changing the shader would make it read the wrong bytes. The type sits in byte 23, just before
// the glyph coordinates at 24.
TEST(ShapeRecords, LayoutsMatchTheShaderStructs) {
  EXPECT_EQ(sizeof(Shape), 40u);
  EXPECT_EQ(sizeof(ClipRect), 16u);
  EXPECT_EQ(offsetof(Shape, color_primary), 8u);
  EXPECT_EQ(offsetof(Shape, style_geom), 16u);
  EXPECT_EQ(offsetof(Shape, type), 23u);
  EXPECT_EQ(offsetof(Shape, glyph_u), 24u);
  EXPECT_EQ(offsetof(Shape, clip_bitmask), 28u);
  EXPECT_EQ(offsetof(Shape, opacity), 32u);
  EXPECT_EQ(offsetof(Shape, clip_bank), 36u);
  EXPECT_EQ(offsetof(ClipRect, fade_pos_x), 8u);
  EXPECT_EQ(offsetof(ClipRect, fade_neg_y), 14u);
}

// The events name shapes 3 and 1, in that order, so removal cannot rely on ascending indices or on
// positions staying put after the first erase. Shapes 0 and 2 remain, and their identities must
// move with them.
TEST(ShapeBuffer, StripDrawEventsRemovesPlaceholdersOnly) {
  int live = 0;
  ShapeBuffer b = recording({rect_shape(0, 0, 1, 1), rect_shape(1, 0, 1, 1), rect_shape(2, 0, 1, 1),
                             rect_shape(3, 0, 1, 1)});
  b.draw_events.push_back(DrawEvent{0, std::make_unique<CountingCallback>(&live), 3});
  b.draw_events.push_back(DrawEvent{2, std::make_unique<CountingCallback>(&live), 1});
  b.strip_draw_events();
  ASSERT_EQ(b.shapes.size(), 2u);
  EXPECT_EQ(b.shapes[0].x, 0);
  EXPECT_EQ(b.shapes[1].x, 2);
  EXPECT_EQ(b.identities[1].index, 2u) << "identities stay parallel";
  EXPECT_TRUE(b.draw_events.empty());
  EXPECT_EQ(live, 0);
}

// The callbacks are held by unique_ptr, so clone() has to copy them through clone_box; the tag of
// 42 shows that the state comes along. Clearing the clone brings the live count from 2 to 1, so
// the original's callback is untouched, and also zeroes the clip record in use.
TEST(ShapeBuffer, CloneCopiesEverythingIncludingCallbacks) {
  int live = 0;
  ShapeBuffer b = recording({rect_shape(5, 6, 7, 8)});
  b.draw_events.push_back(DrawEvent{1, std::make_unique<CountingCallback>(&live, 42), 0});
  b.clip_records[0] = ClipRect{1, 2, 3, 4, 5, 6, 7, 8};
  b.clip_count = 1;
  b.saved_masks.push(3);
  b.clip_bitmask = 1;
  ShapeBuffer c = b.clone();
  EXPECT_EQ(live, 2);
  EXPECT_EQ(c.shapes, b.shapes);
  EXPECT_EQ(c.identities, b.identities);
  ASSERT_EQ(c.draw_events.size(), 1u);
  EXPECT_NE(c.draw_events[0].callback.get(), b.draw_events[0].callback.get());
  EXPECT_EQ(static_cast<CountingCallback&>(*c.draw_events[0].callback).tag(), 42);
  EXPECT_EQ(c.clip_records, b.clip_records);
  EXPECT_EQ(c.clip_count, 1u);
  EXPECT_EQ(c.saved_masks, b.saved_masks);
  EXPECT_EQ(c.clip_bitmask, 1u);
  c.clear();
  EXPECT_EQ(live, 1);
  EXPECT_TRUE(c.shapes.empty());
  EXPECT_EQ(c.clip_count, 0u);
  EXPECT_EQ(c.clip_records[0], ClipRect{});
}

// Ranges are half-open, sorted and never touching, so marking 3, 4, 5 gives {3, 6}. A mark may
// extend a range, join two or start a new one, and only a new one can exceed the limit of 16. With
// runs at 0, 3, 6 and so on, marking 1 extends {0, 1} to {0, 2} and the count stays at 16.
TEST(ShapeDirtyRanges, MergesAndOverflows) {
  struct Row {
    const char* name;
    std::vector<std::uint32_t> marks;
    std::vector<Range> ranges;
    bool full;
  };
  std::vector<std::uint32_t> seventeen;
  for (std::uint32_t i = 0; i < 17; ++i) seventeen.push_back(i * 2);
  std::vector<std::uint32_t> sixteen_then_bridge;
  for (std::uint32_t i = 0; i < 16; ++i) sixteen_then_bridge.push_back(i * 3);
  sixteen_then_bridge.push_back(1);  // joins [0,1) and [3,4)? no: makes [0,2), still 16
  const Row rows[] = {
      {"adjacent marks form one range", {3, 4, 5}, {{3, 6}}, false},
      {"a gap starts a new range", {3, 4, 5, 7}, {{3, 6}, {7, 8}}, false},
      {"filling the gap merges", {3, 4, 5, 7, 6}, {{3, 8}}, false},
      {"marking before the first range", {10, 2}, {{2, 3}, {10, 11}}, false},
      {"marking just before a range joins it", {10, 9}, {{9, 11}}, false},
      {"marking inside a range changes nothing", {4, 5, 6, 5}, {{4, 7}}, false},
      {"a mark in the middle merges neighbours", {1, 3, 5, 2}, {{1, 4}, {5, 6}}, false},
      {"17 separate runs become a full upload", seventeen, {}, true},
      {"16 runs plus a joining mark stay ranges", sixteen_then_bridge,
       {{0, 2}, {3, 4}, {6, 7}, {9, 10}, {12, 13}, {15, 16}, {18, 19}, {21, 22}, {24, 25},
        {27, 28}, {30, 31}, {33, 34}, {36, 37}, {39, 40}, {42, 43}, {45, 46}},
       false},
  };
  for (const Row& r : rows) {
    ShapeDirtyRanges d;
    for (std::uint32_t m : r.marks) d.mark(m);
    EXPECT_EQ(std::vector<Range>(d.ranges().begin(), d.ranges().end()), r.ranges) << r.name;
    EXPECT_EQ(d.full_upload(), r.full) << r.name;
  }
}

// Index 0 is not next to the first range at 10, so it needs a slot of its own at the front, a
// different path from running out at the end. Once full, the ranges are dropped and marks are
// ignored until reset().
TEST(ShapeDirtyRanges, InsertingA17thRangeInFrontOverflows) {
  ShapeDirtyRanges d;
  for (std::uint32_t i = 0; i < 16; ++i) d.mark(10 + i * 2);
  EXPECT_FALSE(d.full_upload());
  d.mark(0);
  EXPECT_TRUE(d.full_upload());
  EXPECT_TRUE(d.ranges().empty());
  d.mark(3);
  EXPECT_TRUE(d.ranges().empty()) << "marks do nothing until the next upload";
  d.reset();
  d.mark(3);
  EXPECT_EQ(d.ranges().size(), 1u);
}


// A write is a byte offset, a first shape index and a count, so {240, 6, 1} starts at 6 * 40. From
// half the shapes dirty, one whole write replaces the ranges: 5 of 10 is enough, 4 is not. The
// overlay starts at presented * 40, which is 160 for 4 shapes, and is written only when it is
// dirty or the buffer is new. Empty parts produce no write.
TEST(PlanShapeWrites, ChoosesWholeOrRangeWrites) {
  struct Row {
    const char* name;
    std::vector<std::uint32_t> marks;
    bool full;
    bool overlay_dirty;
    bool is_new;
    std::uint64_t presented;
    std::uint64_t overlay;
    std::vector<BufferWrite> writes;
  };
  const Row rows[] = {
      {"5 of 10 dirty: whole write", {0, 2, 4, 6, 8}, false, false, false, 10, 0, {{0, 0, 10}}},
      {"4 of 10 dirty: ranges", {1, 2, 6, 8}, false, false, false, 10, 0,
       {{40, 1, 2}, {240, 6, 1}, {320, 8, 1}}},
      {"nothing dirty writes nothing", {}, false, false, false, 10, 3, {}},
      {"full-upload flag", {}, true, false, false, 10, 0, {{0, 0, 10}}},
      {"new buffer writes all and the overlay", {}, false, false, true, 4, 2, {{0, 0, 4}, {160, 4, 2}}},
      {"dirty overlay behind the presented shapes", {}, false, true, false, 4, 2, {{160, 4, 2}}},
      {"new empty buffer", {}, false, false, true, 0, 0, {}},
  };
  for (const Row& r : rows) {
    ShapeUploadMarks m;
    for (std::uint32_t i : r.marks) m.dirty.mark(i);
    if (r.full) m.dirty.set_full_upload();
    m.overlay_dirty = r.overlay_dirty;
    EXPECT_EQ(plan_shape_writes(m, r.presented, r.overlay, r.is_new), r.writes) << r.name;
  }
}

// Mark 20 makes the range {20, 21}, past the 10 presented shapes, and writing it would read beyond
// the array.
TEST(PlanShapeWritesDeathTest, RangePastTheShapesIsFatal) {
  ShapeUploadMarks m;
  m.dirty.mark(20);
  EXPECT_DEATH(plan_shape_writes(m, 10, 0, false), "Dirty shape range outside the shape array");
}

}  // namespace
}  // namespace toolkit::draw
