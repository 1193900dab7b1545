/*
 * Checks what a Painter leaves in its ShapeBuffer: packed shape bytes, identities, draw events,
 * clip records and clip masks. The tests set a current node first, because drawing coordinates are
 * relative to its box, then draw and read the result back through buffer(). Inputs are logical
 * units, 256 to a pixel, while the stored values are device pixels after scaling. The identity
 * scopes and the clip stack carry state from call to call, so entering and leaving must balance;
 * the death tests show how the painter stops when they do not.
 */
#include "toolkit/draw/painter.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string>

#include "support/siphash.hpp"
#include "test_helpers.hpp"

namespace toolkit::draw {
namespace {

using testing::bytes_of;
using testing::CountingCallback;

using Bytes40 = std::array<std::uint8_t, 40>;

constexpr std::int32_t px_(int v) { return v * 256; }

// The expected value is logical * scale / 256, rounded to nearest with halves going away from zero
// and held to the 16-bit range. So 127 / 256 gives 0, 128 / 256 gives 1 and -128 / 256 gives -1.
// The limit has to apply before narrowing, or 32768 pixels would wrap to -32768 and jump to the
// other side of the window.
TEST(ToDevice, ConvertsLogicalUnits) {
  struct Row {
    const char* name;
    std::int32_t logical;
    float scale;
    std::int16_t expected;
  };
  const Row rows[] = {
      {"minus one unit rounds to zero", -1, 1.0f, 0},
      {"half pixel rounds up", 128, 1.0f, 1},
      {"minus half pixel rounds down", -128, 1.0f, -1},
      {"just below half", 127, 1.0f, 0},
      {"ten pixels at 1.5", 2560, 1.5f, 15},
      {"one pixel at 1.25 is 1.25", 256, 1.25f, 1},
      {"beyond the 16-bit range", 32768 * 256, 1.0f, 32767},
      {"below the 16-bit range", -40000 * 256, 1.0f, -32768},
      {"largest value", std::numeric_limits<std::int32_t>::max(), 2.0f, 32767},
  };
  for (const Row& r : rows) EXPECT_EQ(to_device(r.logical, r.scale), r.expected) << r.name;
}

// The painter starts with an identity scope of hash 0 already open, so a test can draw straight
// away. The node box stays in logical units whatever the scale.
Painter painter_at(std::int32_t x, std::int32_t y, float scale = 1.0f) {
  Painter p(ShapeBuffer{}, scale);
  p.set_current_node(NodeBox{x, y, 100 * 256, 50 * 256});
  return p;
}

// The node origin and the local position are added before conversion: 10 * 256 + 256 is 11 pixels
// and 20 * 256 + 512 is 22. Style lengths shrink to one byte each, so 3840 becomes 15 and 1024
// becomes 4. Comparing raw bytes also pins the field order, which comparing members would miss.
TEST(Painter, RectRecordsExactBytes) {
  Painter p = painter_at(10 * 256, 20 * 256);
  p.rect(256, 512, 30 * 256, 40 * 256,
         BoxStyle{rgba(1, 2, 3, 4), rgba(5, 6, 7, 8), 4 * 256, 256, 3840, 1024});
  const ShapeBuffer& b = p.buffer();
  ASSERT_EQ(b.shapes.size(), 1u);
  const Bytes40 expected = {11, 0, 22, 0, 30, 0, 40, 0,  // position and size
                            1, 2, 3, 4, 5, 6, 7, 8,      // colours
                            4, 1, 15, 4,                 // radius, border, shadow, offset
                            0, 0, 0, 0,                  // atlas, zeros, type 0
                            0, 0, 0, 0,                  // glyph uv
                            0, 0, 0, 0,                  // clip mask
                            255, 0, 0, 0,                // opacity
                            0, 0, 0, 0};                 // clip bank
  EXPECT_EQ(bytes_of(b.shapes[0]), expected);
  ASSERT_EQ(b.identities.size(), 1u);
  EXPECT_EQ(b.identities[0], (ShapeIdentity{0, 0}));
}

// The kinds share one 40-byte record and are told apart by the type in byte 23. The circle at (10,
// 10) with radius 3, in a node at (4, 2), becomes the square at (14 - 3, 12 - 3) = (11, 9) with
// side 6. A line keeps its end point where the others keep a size, so its end y of 2 - 3 = -1
// appears as 0xFF 0xFF.
TEST(Painter, ShapeKindsRecordExactBytes) {
  struct Row {
    const char* name;
    void (*draw)(Painter&);
    Bytes40 expected;
  };
  const Row rows[] = {
      {"rect at logical (-1, -1) lands on (0, 0)",
       [](Painter& p) { p.rect(-1 - 4 * 256, -1 - 2 * 256, 256, 256, BoxStyle{}); },
       {0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0}},
      {"line: absolute start and end, width in byte 16",
       [](Painter& p) { p.line(0, 0, 10 * 256, -3 * 256, rgba(9, 8, 7, 6), 2 * 256); },
       {4, 0, 2, 0, 14, 0, 0xFF, 0xFF, 9, 8, 7, 6, 0, 0, 0, 0, 2, 0, 0, 0,
        0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0}},
      {"circle: bounding square, border width in byte 17",
       [](Painter& p) { p.circle(10 * 256, 10 * 256, 3 * 256, CircleStyle{rgba(1, 1, 1, 1), rgba(2, 2, 2, 2), 256}); },
       {11, 0, 9, 0, 6, 0, 6, 0, 1, 1, 1, 1, 2, 2, 2, 2, 0, 1, 0, 0,
        0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0}},
      {"glyph: atlas index and cell",
       [](Painter& p) { p.glyph(GlyphQuad{256, 256, 8 * 256, 9 * 256, rgba(5, 5, 5, 255), 2, 300, -2}); },
       {5, 0, 3, 0, 8, 0, 9, 0, 5, 5, 5, 255, 0, 0, 0, 0, 0, 0, 0, 0,
        2, 0, 0, 3, 0x2C, 0x01, 0xFE, 0xFF, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0}},
      {"chart rectangle: parameters packed, scale rounded in byte 19",
       [](Painter& p) {
         // The four parameters sit where a second colour would be, limited to 0..1 and scaled to a
         // byte: 0.5 gives 127 (127.5 cut down), 1.5 gives 255 and -1 gives 0.
         p.push_shape_in_scope(0, 0, 20 * 256, 10 * 256,
                               ChartStyle{rgba(10, 20, 30, 40), 2 * 256, 256, {0.5f, 1.5f, -1.0f, 1.0f}, 7},
                               3);
       },
       {4, 0, 2, 0, 20, 0, 10, 0, 10, 20, 30, 40, 127, 255, 0, 255, 2, 1, 7, 1,
        0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Row& r : rows) {
    Painter p = painter_at(4 * 256, 2 * 256);
    r.draw(p);
    ASSERT_EQ(p.buffer().shapes.size(), 1u) << r.name;
    EXPECT_EQ(bytes_of(p.buffer().shapes[0]), r.expected) << r.name;
  }
}

// A draw event is two linked entries: a placeholder shape that holds its place in the drawing
// order, and a DrawEvent naming that shape by index. The plain rect takes index 0, so the events
// point at 1, 2 and 3. The inner block destroys the painter before the last check, which shows
// that the buffer owns the callbacks.
TEST(Painter, DrawEventsRecordPlaceholdersAtTheNode) {
  int live = 0;
  {
    Painter p = painter_at(4 * 256, 2 * 256);
    p.rect(0, 0, 256, 256, BoxStyle{});
    p.draw_event(7 * 256, 8 * 256, std::make_unique<CountingCallback>(&live));
    p.draw_event_tinted(256, 256, rgba(1, 2, 3, 4), std::make_unique<CountingCallback>(&live));
    p.draw_event_styled(256, 256, BoxStyle{rgba(9, 9, 9, 9), 0, 0, 0, 0, 0},
                        std::make_unique<CountingCallback>(&live));
    const ShapeBuffer& b = p.buffer();
    ASSERT_EQ(b.draw_events.size(), 3u);
    EXPECT_EQ(live, 3);
    EXPECT_EQ(b.draw_events[0].kind, 0u);
    EXPECT_EQ(b.draw_events[0].shape_index, 1u);
    EXPECT_EQ(b.draw_events[1].kind, 1u);
    EXPECT_EQ(b.draw_events[1].shape_index, 2u);
    EXPECT_EQ(b.draw_events[2].kind, 2u);
    EXPECT_EQ(b.draw_events[2].shape_index, 3u);
    const Shape& placeholder = b.shapes[1];
    EXPECT_EQ(placeholder.x, 4);
    EXPECT_EQ(placeholder.y, 2);
    EXPECT_EQ(placeholder.w, 7);
    EXPECT_EQ(placeholder.h, 8);
    EXPECT_EQ(placeholder.color_primary, 0xFFFFFFFFu);
    EXPECT_EQ(placeholder.type, 0);
    EXPECT_EQ(b.shapes[2].type, 3);
    EXPECT_EQ(b.shapes[2].color_primary, rgba(1, 2, 3, 4));
    EXPECT_EQ(b.shapes[3].color_primary, rgba(9, 9, 9, 9));
  }
  EXPECT_EQ(live, 0) << "dropping the painter releases its callbacks";
}

// A shape's identity is the sum of the open scope hashes, modulo 2^64, plus a counter that belongs
// to the scope. Leaving takes the same hash off again and resumes the outer counter: after the two
// shapes in scope 99, the next one is {100, 1}, not {100, 0}. Restarting there would give two
// shapes the same identity.
TEST(Painter, IdentityScopesSumHashesAndRestartCounters) {
  Painter p = painter_at(0, 0);
  p.rect(0, 0, 1, 1, BoxStyle{});
  p.enter_scope(100);
  p.rect(0, 0, 1, 1, BoxStyle{});
  p.enter_scope(0xFFFFFFFFFFFFFFFFull);  // wraps: 100 + (2^64 - 1) = 99
  p.rect(0, 0, 1, 1, BoxStyle{});
  p.rect(0, 0, 1, 1, BoxStyle{});
  p.leave_scope(0xFFFFFFFFFFFFFFFFull);
  p.rect(0, 0, 1, 1, BoxStyle{});
  p.leave_scope(100);
  p.rect(0, 0, 1, 1, BoxStyle{});
  const std::vector<ShapeIdentity> expected = {{0, 0}, {100, 0}, {99, 0}, {99, 1}, {100, 1}, {0, 1}};
  EXPECT_EQ(p.buffer().identities, expected);
}

TEST(Painter, TextDrawerCanSeedTheScopeCounter) {
  Painter p = painter_at(0, 0);
  p.set_scope_counter(0xABCD);
  p.rect(0, 0, 1, 1, BoxStyle{});
  EXPECT_EQ(p.buffer().identities[0].index, 0xABCDu);
}

// Knows fonts 0 and 1 and draws one glyph per byte of text, so the number of shapes tells whether
// draw_text ran.
class FakeText : public TextDrawer {
 public:
  bool has_font(std::uint8_t font_index) const override { return font_index < 2; }
  void draw_text(Painter& p, std::uint8_t, std::string_view text, std::uint32_t color) const override {
    for (std::size_t i = 0; i < text.size(); ++i) {
      p.glyph(GlyphQuad{static_cast<std::int32_t>(i) * 256, 0, 256, 256, color, 0, 0, 0});
    }
  }
};

// Glyph indices start at the low 32 bits of the text's hash and count up from there, so a changed
// string gets different identities while an unchanged one keeps its own. Without a drawer, or with
// a font the drawer does not have, text() returns before recording a shape.
TEST(Painter, TextSeedsGlyphIdentitiesFromTheText) {
  FakeText drawer;
  Painter p = painter_at(0, 0);
  p.text(0, "OK", rgba(1, 2, 3, 4));
  EXPECT_TRUE(p.buffer().shapes.empty()) << "no text drawer: nothing";
  p.set_text_drawer(&drawer);
  p.text(5, "OK", rgba(1, 2, 3, 4));
  EXPECT_TRUE(p.buffer().shapes.empty()) << "unknown font: nothing";
  p.text(1, "OK", rgba(1, 2, 3, 4));
  ASSERT_EQ(p.buffer().identities.size(), 2u);
  const auto seed = static_cast<std::uint32_t>(support::hash_str_id("OK"));
  EXPECT_EQ(p.buffer().identities[0].index, seed);
  EXPECT_EQ(p.buffer().identities[1].index, seed + 1);
}

// leave_scope(0) closes the scope the painter starts with, which leaves no counter to number the
// rect from.
TEST(PainterDeathTest, ShapeWithoutScopeIsFatal) {
  EXPECT_DEATH(
      {
        Painter p = painter_at(0, 0);
        p.leave_scope(0);
        p.rect(0, 0, 1, 1, BoxStyle{});
      },
      "Missing painter scope");
}

// The last counter value is refused, because stepping past it would wrap to 0 and hand out
// identities a second time.
TEST(PainterDeathTest, FullScopeCounterIsFatal) {
  EXPECT_DEATH(
      {
        Painter p = painter_at(0, 0);
        p.set_scope_counter(0xFFFFFFFFu);
        p.rect(0, 0, 1, 1, BoxStyle{});
      },
      "Too many shapes in one identity scope");
}

TEST(PainterDeathTest, PopWithoutPushIsFatal) {
  EXPECT_DEATH(
      {
        Painter p = painter_at(0, 0);
        p.pop_clip();
      },
      "Unbalanced clip stack");
}

// Takes whole pixels relative to the current node. The second pair is the far corner, not a size,
// and the four zeros are the fade lengths.
core::ClipSpec clip(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
  return core::ClipSpec{x0 * 256, y0 * 256, x1 * 256, y1 * 256, 0, 0, 0, 0};
}

// The record is in device pixels and the culling rectangle in logical units. At scale 2 the node
// origin (10, 20) gives (20, 40), the 50 by 30 clip gives 100 by 60, and the fades 1 to 4 double.
// The margins of 8 widen only the culling rectangle, from 10..60 to 2..68 across. Popping restores
// the earlier mask but keeps the record, since shapes already drawn still refer to it by bit.
TEST(PainterClip, RecordsDeviceRectangleAndSetsMaskBits) {
  Painter p = painter_at(10 * 256, 20 * 256, 2.0f);
  ASSERT_TRUE(p.push_clip(core::ClipSpec{0, 0, 50 * 256, 30 * 256, 256, 2 * 256, 3 * 256, 4 * 256},
                          8 * 256, 8 * 256));
  const std::array<std::uint8_t, 16> expected = {20, 0, 40, 0, 100, 0, 60, 0,
                                                 2, 0, 4, 0, 6, 0, 8, 0};
  EXPECT_EQ(bytes_of(p.buffer().clip_records[0]), expected);
  // The culling rectangle carries the margins, the record does not.
  EXPECT_EQ(p.clip_stack().back(), (LogicalRect{2 * 256, 12 * 256, 68 * 256, 58 * 256}));
  ASSERT_TRUE(p.push_clip(clip(5, 5, 20, 20), 0, 0));
  p.rect(0, 0, 256, 256, BoxStyle{});
  EXPECT_EQ(p.buffer().shapes[0].clip_bitmask, 0b11u) << "nested clips set both bits";
  p.pop_clip();
  p.rect(0, 0, 256, 256, BoxStyle{});
  EXPECT_EQ(p.buffer().shapes[1].clip_bitmask, 0b01u);
  p.pop_clip();
  p.rect(0, 0, 256, 256, BoxStyle{});
  EXPECT_EQ(p.buffer().shapes[2].clip_bitmask, 0u);
  EXPECT_EQ(p.buffer().clip_count, 2u) << "records stay after pops";
}

// push_clip returns false when the intersection with the current clip has no area, and then leaves
// the stack, the saved masks and the records as they were. A caller must therefore pop only after
// a push that returned true. Sharing an edge counts as empty: 0..10 and 10..20 have no pixel in
// common.
TEST(PainterClip, DisjointOrTouchingClipPushesNothing) {
  struct Row {
    const char* name;
    core::ClipSpec inner;
    bool pushed;
  };
  const Row rows[] = {
      {"overlapping", clip(5, 5, 15, 15), true},
      {"disjoint", clip(20, 20, 30, 30), false},
      {"touching on the right edge", clip(10, 0, 20, 10), false},
      {"touching on the bottom edge", clip(0, 10, 10, 20), false},
  };
  for (const Row& r : rows) {
    Painter p = painter_at(0, 0);
    ASSERT_TRUE(p.push_clip(clip(0, 0, 10, 10), 0, 0));
    EXPECT_EQ(p.push_clip(r.inner, 0, 0), r.pushed) << r.name;
    EXPECT_EQ(p.clip_stack().size(), r.pushed ? 2u : 1u) << r.name;
    EXPECT_EQ(p.buffer().saved_masks.size(), r.pushed ? 2u : 1u) << r.name;
    EXPECT_EQ(p.buffer().clip_count, r.pushed ? 2u : 1u) << r.name;
  }
}

// The width 4 - 10 = -6 and the fade of -1 pixel are both stored as 0. The culling rectangle keeps
// its inverted corners, so no box can overlap it.
TEST(PainterClip, InvertedClipRecordsNoNegativeLengths) {
  // Unsigned GPU lengths: a negative width or fade would read as a huge one there.
  Painter p = painter_at(0, 0);
  ASSERT_TRUE(p.push_clip(core::ClipSpec{px_(10), 0, px_(4), px_(5), -256, 0, 0, 0}, 0, 0))
      << "the first clip is taken unchanged";
  const ClipRect& r = p.buffer().clip_records[0];
  EXPECT_EQ(r.x, 10);
  EXPECT_EQ(r.w, 0);
  EXPECT_EQ(r.h, 5);
  EXPECT_EQ(r.fade_pos_x, 0);
  EXPECT_FALSE(p.is_visible(NodeBox{0, 0, px_(100), px_(100)}, 0, 0)) << "culls everything";
}

// A mask has 32 bits, so the 33rd clip gets neither a record nor a bit. It still goes on the clip
// stack and the saved masks, which keeps pops balanced and lets it cull: the box at 20 lies beyond
// the clip's edge at 10.
TEST(PainterClip, ClipsBeyond32OnlyCull) {
  Painter p = painter_at(0, 0);
  for (int i = 0; i < 32; ++i) ASSERT_TRUE(p.push_clip(clip(0, 0, 100 - i, 100), 0, 0));
  EXPECT_EQ(p.buffer().clip_bitmask, 0xFFFFFFFFu);
  ASSERT_TRUE(p.push_clip(clip(0, 0, 10, 10), 0, 0)) << "the 33rd push succeeds";
  EXPECT_EQ(p.buffer().clip_count, 32u);
  EXPECT_EQ(p.buffer().clip_bitmask, 0xFFFFFFFFu);
  EXPECT_EQ(p.clip_stack().size(), 33u);
  EXPECT_EQ(p.buffer().saved_masks.size(), 33u);
  EXPECT_EQ(p.clip_stack().back(), (LogicalRect{0, 0, 10 * 256, 10 * 256}));
  EXPECT_FALSE(p.is_visible(NodeBox{20 * 256, 0, 256, 256}, 0, 0)) << "still culls";
}

// A margin widens the tested box: starting at 12 it misses the clip that ends at 10, but with a
// margin of 3 it reaches back to 9 and counts as visible.
TEST(PainterClip, VisibilityUsesMargins) {
  Painter p = painter_at(0, 0);
  ASSERT_TRUE(p.push_clip(clip(0, 0, 10, 10), 0, 0));
  EXPECT_TRUE(p.is_visible(NodeBox{5 * 256, 5 * 256, 256, 256}, 0, 0));
  EXPECT_FALSE(p.is_visible(NodeBox{12 * 256, 0, 256, 256}, 0, 0));
  EXPECT_TRUE(p.is_visible(NodeBox{12 * 256, 0, 256, 256}, 3 * 256, 0));
  EXPECT_FALSE(p.is_visible(NodeBox{12 * 256, 0, 256, 256}, -3 * 256, 0)) << "negative margin is 0";
}

}  // namespace
}  // namespace toolkit::draw
