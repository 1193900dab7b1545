/*
 * Checks how a line edit turns text positions into pixels and back, what it draws and how it
 * answers the pointer. The geometry tests start from hand-made clusters with round widths and then
 * use a real layout of mixed-direction text. The drawing tests paint a controller through Canvas
 * and identify the resulting shapes by type, colour, order and position. Code point indices become
 * byte offsets, which are looked up in clusters to find an x; hit testing goes the other way.
 * Layout units are 1/256 of a pixel, while cluster positions and text widths are in pixels.
 */
#include "toolkit/widget/element/line_edit/layout.hpp"

#include <gtest/gtest.h>

#include "toolkit/draw/painter.hpp"
#include "toolkit/widget/element/line_edit/controller.hpp"
#include "widget_test_support.hpp"

namespace toolkit::widget {
namespace {

using namespace test;
using core::resources::TextCluster;

// A cluster gives its byte range, left edge, width and direction. Its width is divided evenly
// among its printable graphemes: four letters in 40 pixels put a boundary every 10.
TEST(LineEditGeometry, PrintableGraphemesShareTheirClustersWidth) {
  const TextCluster ltr{0, 4, 0.0, 40.0, false};
  for (std::size_t b = 0; b <= 4; ++b) EXPECT_EQ(LineEdit::caret_x_in_cluster(ltr, "abcd", b), 10.0 * b);
  struct Hit {
    double x;
    std::size_t byte;
  };
  // The boundaries stand at 0, 10, 20, 30 and 40, so 15 is equally far from bytes 1 and 2.
  // Positions outside the cluster, such as 41 and -3, go to its nearest end.
  const Hit ltr_hits[] = {{14, 1}, {15, 1} /* tie: the earlier boundary */, {15.01, 2}, {41, 4}, {-3, 0}};
  for (const Hit& h : ltr_hits) EXPECT_EQ(LineEdit::nearest_boundary({&ltr, 1}, "abcd", h.x), h.byte) << h.x;

  // Right to left: the boundary before the first grapheme is at the right edge.
  const TextCluster rtl{0, 6, 0.0, 30.0, true};
  // Three letters of two bytes each, so the boundaries are bytes 0, 2, 4 and 6, at x 30, 20, 10
  // and 0.
  const std::string hebrew = "\xD7\x90\xD7\x91\xD7\x92";
  EXPECT_EQ(LineEdit::caret_x_in_cluster(rtl, hebrew, 0), 30.0);
  EXPECT_DOUBLE_EQ(LineEdit::caret_x_in_cluster(rtl, hebrew, 2), 20.0);
  EXPECT_EQ(LineEdit::caret_x_in_cluster(rtl, hebrew, 6), 0.0);
  EXPECT_EQ(LineEdit::nearest_boundary({&rtl, 1}, hebrew, 2), 6u) << "after the cluster's last grapheme";

  // A letter and its combining accent are one grapheme: the caret between them
  // stands at the grapheme's start edge.
  const TextCluster accented{0, 4, 5.0, 20.0, false};
  // Bytes 0 to 3 form the first grapheme and "x" the second, each 10 pixels wide from x 5. Byte 1
  // falls inside the first and so gets 5, and byte 3 begins the second at 15.
  EXPECT_EQ(LineEdit::caret_x_in_cluster(accented, "e\xCC\x81x", 1), 5.0);
  EXPECT_EQ(LineEdit::caret_x_in_cluster(accented, "e\xCC\x81x", 3), 15.0);
  // A tab takes no room; a cluster of control characters only has one boundary, its end.
  const TextCluster tabbed{0, 3, 0.0, 20.0, false};
  // Only "a" and "b" share the 20 pixels, so the boundaries before and after the tab coincide at
  // 10.
  EXPECT_EQ(LineEdit::caret_x_in_cluster(tabbed, "a\tb", 1), 10.0);
  EXPECT_EQ(LineEdit::caret_x_in_cluster(tabbed, "a\tb", 2), 10.0);
  const TextCluster controls{0, 2, 8.0, 0.0, false};
  EXPECT_EQ(LineEdit::nearest_boundary({&controls, 1}, "\t\n", 3), 2u);
}

// A cluster has to lie within its text and start and end on character boundaries. The first one
// starts at byte 1, in the middle of a two-byte letter; the second ends at byte 9 of a two-byte
// text. The suite name ends in DeathTest so that GoogleTest runs it ahead of the other suites.
TEST(LineEditGeometryDeathTest, ClusterOutsideItsTextStopsTheProgram) {
  const TextCluster inside_a_character{1, 2, 0.0, 8.0, false};
  EXPECT_DEATH(LineEdit::caret_x_in_cluster(inside_a_character, "\xC3\xA9", 2), "string slicing error");
  const TextCluster past_the_end{0, 9, 0.0, 8.0, false};
  EXPECT_DEATH(LineEdit::caret_x_in_cluster(past_the_end, "ab", 1), "string slicing error");
}

// The box is 100 pixels wide, so a text of 30 leaves 70 free: alignment 0 adds none of it to the
// left edge at 4, alignment 1 adds half (39) and alignment 2 all (74). Alignment 7 acts like 2.
// With a width of 31 the half is 34.5 pixels, which layout units keep exactly. A text of 150 would
// make the free room negative, and the origin then stays at 4.
TEST(LineEditGeometry, TextOriginByAlignmentNeverLeftOfTheBox) {
  struct Row {
    std::uint8_t alignment;
    double width;  // logical pixels
    core::Lu expected;
  };
  // Box from 4 to 104 pixels.
  const Row rows[] = {
      {0, 30, px(4)}, {1, 30, px(39)}, {2, 30, px(74)}, {7, 30, px(74)},
      {1, 31, px(4) + (px(69) >> 1)},
      {0, 150, px(4)}, {1, 150, px(4)}, {2, 150, px(4)},  // overlong: the start stays visible
  };
  for (const Row& r : rows) {
    EXPECT_EQ(LineEdit::text_origin(r.alignment, px(4), px(104), r.width), r.expected)
        << int(r.alignment) << " " << r.width;
  }
}

// Mixed left-to-right and right-to-left text laid out in the interface font:
// every caret position comes back from a hit test at its own x, and the two
// halves of a right-to-left letter give the carets on its two sides in
// logical order.
TEST(LineEditGeometry, HitTestingInMixedDirectionText) {
  Harness h;
  const auto& resources = h.app().resources();
  LineEditController c;
  c.text = "ab \xD7\x90\xD7\x91\xD7\x92 cd";  // "ab אבג cd": code points a b _ א ב ג _ c d
  const auto layout = LineEdit::layout_single_line(resources.fonts()[0], c.text);
  ASSERT_EQ(layout.lines.size(), 1u);
  const auto& clusters = layout.lines[0].clusters;
  // Cluster starts are bytes. The three characters before alef take one byte each, so here byte 3
  // and code point 3 are the same place.
  const auto alef = std::find_if(clusters.begin(), clusters.end(), [](const TextCluster& k) { return k.start == 3; });
  ASSERT_NE(alef, clusters.end());
  EXPECT_TRUE(alef->rtl);
  const core::Lu x0 = px(4);
  // Takes x in pixels from the start of the text, which coincides with the box's left edge x0
  // here. It holds `c` by reference, so the font index set at the end of the test reaches it too.
  auto hit = [&](double x) { return LineEdit::hit_test(c, x0, px(400), resources, x0 + core::lu_from_float(float(x))); };
  EXPECT_EQ(hit(alef->x + alef->width * 0.8), 3u) << "right half of alef: before it";
  EXPECT_EQ(hit(alef->x + alef->width * 0.2), 4u) << "left half of alef: after it";
  EXPECT_EQ(hit(-50), 0u);
  EXPECT_EQ(hit(layout.width + 50), 9u);
  // Round trip: the caret x of index i hit-tests to an index with the same x.
  auto caret_x = [&](std::uint64_t i) {
    // Both ends of a cluster count as inside it, so an offset shared by two neighbours takes its x
    // from whichever is listed first.
    const std::size_t b = byte_offset_of(c.text, i);
    for (const TextCluster& k : clusters) {
      if (k.start <= b && b <= k.end) return LineEdit::caret_x_in_cluster(k, c.text, b);
    }
    return layout.lines[0].width;
  };
  for (std::uint64_t i = 0; i <= 9; ++i) {
    const std::uint64_t back = hit(caret_x(i));
    // Positions are compared rather than indices because two indices can share an x where the
    // direction changes: 3, after the first space, and 6, after the last Hebrew letter, both stand
    // at the left edge of the Hebrew run.
    EXPECT_NEAR(caret_x(back), caret_x(i), 1e-6) << i;
  }
  // A font index outside the font list hit-tests to 0.
  c.font_index = 9;
  EXPECT_EQ(hit(40), 0u);
}

// The drawing of a controller in a box of 200 x 30 at (10, 10) inside a node at
// (0, 0), with the harness's interface font.
struct Canvas {
  // Must be declared before the painter, which is built from this harness's toolkit and is
  // destroyed first.
  Harness h;
  draw::Painter painter{draw::ShapeBuffer{}, h.app().toolkit()};
  InnerBox box{px(10), px(10), px(210), px(40)};
  Canvas() { painter.set_current_node({0, 0, px(300), px(100)}); }
  // Taking the buffer also empties the painter, so that a second call returns only its own shapes;
  // the selection test that draws twice depends on it.
  draw::ShapeBuffer draw(const LineEditController& c, bool focused) {
    LineEdit::draw(c, box, painter, focused);
    return painter.take_buffer();
  }
  // In layout units; the tests divide it by 256 to get pixels.
  core::Lu line_height() { return h.app().resources().fonts()[0].line_height; }
};

// Gives each role its own colour so that a shape can be traced back to what drew it. The caret and
// the selection highlight both use highlight_color and have to be told apart by order or width.
LineEditController colored(std::string text) {
  LineEditController c;
  c.text = std::move(text);
  c.text_color = core::rgba(1, 1, 1, 255);
  c.placeholder_color = core::rgba(2, 2, 2, 255);
  c.highlight_color = core::rgba(3, 3, 3, 255);
  c.composition_color = core::rgba(4, 4, 4, 255);
  return c;
}

std::vector<draw::Shape> rects(const draw::ShapeBuffer& b) { return of_type(b.shapes, draw::ShapeType::Rect); }

TEST(LineEditDrawing, EmptyFocusedFieldShowsThePlaceholderAndACaretAtTheBoxStart) {
  Canvas canvas;
  LineEditController c = colored("");
  c.placeholder = "Layer name";
  const draw::ShapeBuffer b = canvas.draw(c, true);
  const auto text = glyphs(b.shapes);
  // Ten characters, of which the space draws no glyph.
  ASSERT_EQ(text.size(), 9u);
  for (const auto& g : text) EXPECT_EQ(g.color_primary, c.placeholder_color);
  EXPECT_GE(x_extent(text).first, 10);
  ASSERT_EQ(rects(b).size(), 1u);
  // A copy, because the vector that rects() returns is gone after this statement.
  const draw::Shape caret = rects(b)[0];
  const int lh = canvas.line_height() / 256;
  // Centred on the text's start, the two-pixel caret would begin at 9, so it is held at the box's
  // edge of 10. Vertically the line is centred in the box's 30 pixels.
  EXPECT_EQ((std::array<int, 5>{caret.x, caret.y, caret.w, caret.h, static_cast<int>(caret.color_primary)}),
            (std::array<int, 5>{10, 10 + (30 - lh) / 2, 2, lh, static_cast<int>(c.highlight_color)}))
      << "not one pixel left of the box";
  // Everything is clipped to the box.
  ASSERT_EQ(b.clip_count, 1u);
  EXPECT_EQ((std::array<int, 4>{b.clip_records[0].x, b.clip_records[0].y, b.clip_records[0].w, b.clip_records[0].h}),
            (std::array<int, 4>{10, 10, 200, 30}));
  // The one clip record is number 0, so each shape carries just bit 0.
  for (const auto& s : b.shapes) EXPECT_EQ(s.clip_bitmask, 1u);
}

// The selection and composition are set on purpose: focus alone decides whether they show.
TEST(LineEditDrawing, UnfocusedFieldDrawsOnlyItsText) {
  Canvas canvas;
  LineEditController c = colored("abcdef");
  c.selection = LineEditController::Selection{1, 2};
  c.composition = LineEditController::Composition{4, "ef"};
  const draw::ShapeBuffer b = canvas.draw(c, false);
  EXPECT_EQ(glyphs(b.shapes).size(), 6u);
  EXPECT_TRUE(rects(b).empty()) << "no highlight, underline or caret";
  for (const auto& g : glyphs(b.shapes)) EXPECT_EQ(g.color_primary, c.text_color);
}

TEST(LineEditDrawing, FocusedFieldLayersHighlightTextUnderlineAndCaret) {
  Canvas canvas;
  LineEditController c = colored("abcdef");
  c.selection = LineEditController::Selection{1, 2};
  c.composition = LineEditController::Composition{4, "ef"};
  c.caret = 6;
  const draw::ShapeBuffer b = canvas.draw(c, true);
  // Order: highlight, glyphs, underline, caret.
  ASSERT_GE(b.shapes.size(), 9u);
  // Later shapes lie over earlier ones, so the highlight must come before the glyphs or it would
  // cover them. The six glyphs and three rectangles make up the minimum of nine.
  EXPECT_EQ(b.shapes.front().color_primary, c.highlight_color);
  EXPECT_EQ(b.shapes[b.shapes.size() - 2].color_primary, c.composition_color);
  EXPECT_EQ(b.shapes.back().color_primary, c.highlight_color);
  const auto layout = LineEdit::layout_single_line(canvas.h.app().resources().fonts()[0], c.text);
  // Each of these letters is its own cluster, so k[1] is "b" and the selection {1, 2} covers k[1]
  // and k[2].
  const auto& k = layout.lines[0].clusters;
  const int lh = canvas.line_height() / 256;
  const int ty = 10 + (30 - lh) / 2;
  const draw::Shape highlight = b.shapes.front();
  EXPECT_EQ(highlight.x, std::lround(10 + k[1].x));
  // One pixel of tolerance allows for rounding to whole pixels.
  EXPECT_NEAR(highlight.w, k[1].width + k[2].width, 1.0);
  EXPECT_EQ((std::array<int, 2>{highlight.y, highlight.h}), (std::array<int, 2>{ty, lh}));
  const draw::Shape underline = b.shapes[b.shapes.size() - 2];
  // Two pixels high and inside the line, resting on its bottom edge.
  EXPECT_EQ((std::array<int, 2>{underline.y, underline.h}), (std::array<int, 2>{ty + lh - 2, 2}));
  EXPECT_EQ(underline.x, std::lround(10 + k[4].x));
  const draw::Shape caret = b.shapes.back();
  // The caret is two pixels wide, so centring it moves it one pixel left of the text's end.
  EXPECT_EQ(caret.x, std::lround(10 + layout.width - 1)) << "centred on the end of the text";
}

// Sixty letters are far wider than the 200-pixel box, so right alignment has no free room to use
// and the text begins at the left edge.
TEST(LineEditDrawing, OverlongTextStartsAtTheBoxAndItsEndCaretIsClippedAway) {
  Canvas canvas;
  LineEditController c = colored(std::string(60, 'w'));
  c.alignment = 2;
  c.caret = 60;
  const draw::ShapeBuffer b = canvas.draw(c, true);
  const auto text = glyphs(b.shapes);
  ASSERT_FALSE(text.empty());
  EXPECT_NEAR(x_extent(text).first, 10, 2) << "right alignment does not push the start out of the box";
  EXPECT_GT(rects(b).back().x, 210) << "the caret lies beyond the clip";
}

TEST(LineEditDrawing, SelectionAcrossDirectionsDrawsOneRectanglePerVisualPiece) {
  Canvas canvas;
  LineEditController c = colored("abc \xD7\x90\xD7\x91\xD7\x92");  // "abc אבג"
  c.selection = LineEditController::Selection{2, 3};             // "c", the space, "א"
  c.caret = 5;
  const auto pieces = [&] {
    std::vector<draw::Shape> out;
    for (const auto& s : rects(canvas.draw(c, true))) {
      // The caret is known by its width of 2, since its colour is the same as the highlight's.
      if (s.w != 2) out.push_back(s);  // not the caret
    }
    return out;
  };
  // Logically contiguous, visually two pieces: "c " on the left, and alef at the
  // right end of the right-to-left run.
  EXPECT_EQ(pieces().size(), 2u);
  // The lambda refers to `c`, so its next call draws this selection.
  c.selection = LineEditController::Selection{0, 3};  // "abc": one piece
  EXPECT_EQ(pieces().size(), 1u);
}

// The clip count shows that the missing font is noticed before a clip is set up, not just before
// the shapes.
TEST(LineEditDrawing, NothingWithoutItsFont) {
  Canvas canvas;
  LineEditController c = colored("abc");
  c.font_index = 3;
  const draw::ShapeBuffer b = canvas.draw(c, true);
  EXPECT_TRUE(b.shapes.empty());
  EXPECT_EQ(b.clip_count, 0u);
}

// The distance between press and current position decides, in either direction: 34.9 - 30 stays
// below 5 and changes nothing, while 35 and 25 both reach it. The caret follows the pointer and
// the press position stays as the selection's other end.
TEST(LineEditPointer, DragSelectsFromFiveLogicalPixels) {
  Harness h;
  const auto& r = h.app().resources();
  struct Row {
    const char* name;
    float press, current;
    bool used;
  };
  const Row rows[] = {
      {"4.9 pixels: nothing", 30.0f, 34.9f, false},
      {"5 pixels: a selection", 30.0f, 35.0f, true},
      {"5 pixels back: a selection the other way", 30.0f, 25.0f, true},
  };
  for (const Row& row : rows) {
    LineEditController c = colored("abcdefghij");
    // A place the test can recognise, to show that a short drag leaves the caret alone.
    c.caret = 2;
    // The pointer is at `current`; the node-relative x is the same here.
    const bool used = LineEdit::on_pointer(c, px(4), px(204), r, row.press, row.current, row.current);
    EXPECT_EQ(used, row.used) << row.name;
    if (!row.used) {
      EXPECT_FALSE(c.selection) << row.name;
      EXPECT_EQ(c.caret, 2u) << row.name;
      continue;
    }
    // The expected indices come from hit_test itself, so the test does not depend on the font's
    // letter widths.
    const std::uint64_t a = LineEdit::hit_test(c, px(4), px(204), r, core::lu_from_float(row.press));
    const std::uint64_t b = LineEdit::hit_test(c, px(4), px(204), r, core::lu_from_float(row.current));
    EXPECT_EQ(c.caret, b) << row.name;
    ASSERT_TRUE(c.selection) << row.name;
    // Dragging back makes b the smaller index; a selection still stores its lower end and a
    // positive length.
    EXPECT_EQ(c.selection->start, std::min(a, b)) << row.name;
    EXPECT_EQ(c.selection->length, std::max(a, b) - std::min(a, b)) << row.name;
  }
}

// A tap far right of the box lands after the last letter and drops the selection. A double tap
// selects everything and puts the caret at the end, whatever its x.
TEST(LineEditPointer, TapPlacesTheCaretAndDoubleTapSelectsAll) {
  Harness h;
  const auto& r = h.app().resources();
  LineEditController c = colored("abcdef");
  c.selection = LineEditController::Selection{0, 2};
  core::GestureEvent tap;
  tap.kind = core::GestureKind::TapClick;
  tap.x = 1000;
  tap.y = 7.5f;
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(LineEdit::on_gesture(c, px(4), px(204), r, tap));
  EXPECT_EQ(c.caret, 6u);
  EXPECT_FALSE(c.selection);
  core::GestureEvent twice = tap;
  twice.kind = core::GestureKind::DoubleTapClick;
  twice.x = 12;
  EXPECT_TRUE(LineEdit::on_gesture(c, px(4), px(204), r, twice));
  core::GestureEvent hold = tap;
  hold.kind = core::GestureKind::LongPress;
  EXPECT_FALSE(LineEdit::on_gesture(c, px(4), px(204), r, hold));
  // The output is compared as a whole, which also shows that the refused long press prints
  // nothing.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "TapClick at position: 1000, 7.5\nDoubleTapClick at position: 12, 7.5\n");
  EXPECT_EQ(c.selection, (LineEditController::Selection{0, 6}));
  EXPECT_EQ(c.caret, 6u);
}

}  // namespace
}  // namespace toolkit::widget
