/*
 * Checks how a layer turns one recording after another into the shapes it presents: pairing old
 * and new shapes by identity, animating or snapping the differences, sharing clip pages and
 * marking what to upload. A typical animation test paints a baseline with Relayout, which snaps,
 * then paints the change with Rebuild, which starts tracks, and moves time on with advance. Tracks
 * and upload marks live in the layer and carry over between calls, so tests reset the marks where
 * they want to see those of one step.
 */
#include "toolkit/draw/renderer/layer_shapes.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "test_helpers.hpp"

namespace toolkit::draw {
namespace {

using testing::CountingCallback;
using testing::rect_shape;
using testing::recording;
using Range = ShapeDirtyRanges::Range;

// The kind of paint, passed on by `paint` as two flags of after_paint: Rebuild sets the first,
// Relayout the second and Repaint neither. Of the three, only Rebuild starts animations here,
// provided structural animation is on.
enum class Paint { Rebuild, Relayout, Repaint };

// Paints `b` into the layer the way the frame does: clip page, then the upkeep.
void paint(LayerShapes& layer, ShapeBuffer b, Paint kind) {
  // The page comes first: it is written into the recording's shapes as their clip bank, and
  // after_paint then takes those shapes over.
  assign_clip_page(layer, b);
  after_paint(layer, b, kind == Paint::Rebuild, kind == Paint::Relayout);
}

// Takes plain shapes; `recording` gives shape i the identity (7, i), so equal positions in two
// lists pair up.
void paint(LayerShapes& layer, const std::vector<Shape>& shapes, Paint kind) {
  paint(layer, recording(shapes), kind);
}

// Copies the ranges out, so they compare with a vector and outlast a reset of the marks. The
// result is empty under a full upload too, so tests of that check the flag.
std::vector<Range> dirty(const LayerShapes& layer) {
  auto r = layer.upload.dirty.ranges();
  return {r.begin(), r.end()};
}

TEST(ShapeAnimation, FirstPaintAfterRebuildFadesIn) {
  LayerShapes layer;
  paint(layer, {rect_shape(0, 0, 10, 10)}, Paint::Rebuild);
  ASSERT_EQ(layer.tracks.size(), 1u);
  EXPECT_EQ(layer.tracks[0].channel, AnimationChannel::Incoming);
  EXPECT_DOUBLE_EQ(layer.tracks[0].duration, 0.05f);
  EXPECT_EQ(layer.presented.shapes[0].opacity, 0);
  EXPECT_EQ(layer.tracked[0].target.opacity, 255);

  // 0.025f is exactly half of the 0.05f duration, so the two steps add up to it with no remainder
  // and the fade settles; the double 0.025 is slightly smaller.
  AdvanceResult r = advance(layer, 0.025f, 0.025);
  EXPECT_TRUE(r.changed);
  EXPECT_EQ(layer.presented.shapes[0].opacity, 128) << "half of 255 rounds up";
  EXPECT_FALSE(r.settled);
  r = advance(layer, 0.025f, 0.025);
  EXPECT_EQ(layer.presented.shapes[0].opacity, 255);
  EXPECT_TRUE(r.settled);
  EXPECT_EQ(r.track_count, 0u);
  // Track numbers start at 1, so 0 means the shape has no track.
  EXPECT_EQ(layer.tracked[0].track, 0u);
}

TEST(ShapeAnimation, MoveAfterRebuildEasesAlongTheCubicCurve) {
  LayerShapes layer;
  // The baseline is painted without a rebuild, so the shapes stand at full opacity and the next
  // paint yields a move instead of a change during a fade-in.
  paint(layer, {rect_shape(0, 0, 5, 5), rect_shape(0, 0, 10, 10), rect_shape(0, 0, 5, 5)},
        Paint::Relayout);
  EXPECT_TRUE(layer.tracks.empty()) << "a relayout without rebuild snaps";
  layer.upload.dirty.reset();

  paint(layer, {rect_shape(0, 0, 5, 5), rect_shape(160, 0, 10, 10), rect_shape(0, 0, 5, 5)},
        Paint::Rebuild);
  ASSERT_EQ(layer.tracks.size(), 1u);
  const AnimationTrack& t = layer.tracks[0];
  EXPECT_EQ(t.channel, AnimationChannel::Change);
  EXPECT_EQ(t.mask, kAnimGeometry);
  EXPECT_EQ(t.owner, 1u);
  EXPECT_DOUBLE_EQ(t.duration, 0.15f);
  EXPECT_EQ(layer.presented.shapes[1].x, 0) << "first frame still shows the old position";
  EXPECT_TRUE(dirty(layer).empty());

  struct Step {
    double dt;
    std::int16_t x;
  };
  // t = 0.25 gives e = 0.0625; t = 0.75 gives e = 0.9375.
  const Step steps[] = {{0.0375, 10}, {0.075, 150}, {1.0, 160}};
  // A duration of 0.15 s puts the steps at t = 0.25, then 0.1125 / 0.15 = 0.75, then past the end,
  // giving 160 × 0.0625 = 10, 160 × 0.9375 = 150 and the target itself.
  for (const Step& s : steps) {
    advance(layer, s.dt, s.dt);
    EXPECT_EQ(layer.presented.shapes[1].x, s.x) << "after " << s.dt;
    EXPECT_EQ(dirty(layer), (std::vector<Range>{{1, 2}})) << "only the moving shape is marked";
    layer.upload.dirty.reset();
  }
  EXPECT_TRUE(layer.tracks.empty());
}

TEST(ShapeAnimation, ChangeMasksAndGlyphs) {
  Shape glyph_before = rect_shape(0, 0, 8, 8);
  glyph_before.type = 3;
  Shape glyph_after = rect_shape(100, 4, 10, 12);
  glyph_after.type = 3;
  Shape border_before = rect_shape(0, 0, 8, 8);
  Shape border_after = border_before;
  border_after.color_secondary = rgba(1, 2, 3, 4);
  struct Row {
    const char* name;
    Shape before;
    Shape after;
    std::uint8_t mask;
    Shape first_frame;
  };
  Shape glyph_first = glyph_after;
  glyph_first.x = 0;
  glyph_first.y = 0;
  const Row rows[] = {
      {"primary colour only", rect_shape(1, 1, 4, 4, rgba(0, 0, 0, 255)),
       rect_shape(1, 1, 4, 4, rgba(255, 0, 0, 255)), kAnimPrimary,
       rect_shape(1, 1, 4, 4, rgba(0, 0, 0, 255))},
      {"secondary colour only", border_before, border_after, kAnimSecondary, border_before},
      {"glyph keeps the new size at once", glyph_before, glyph_after, kAnimGeometry, glyph_first},
  };
  for (const Row& r : rows) {
    LayerShapes layer;
    paint(layer, {r.before}, Paint::Relayout);
    paint(layer, {r.after}, Paint::Rebuild);
    ASSERT_EQ(layer.tracks.size(), 1u) << r.name;
    EXPECT_EQ(layer.tracks[0].mask, r.mask) << r.name;
    // Whole shapes are compared, so a field outside the mask has to hold its new value already in
    // the first frame.
    EXPECT_EQ(layer.presented.shapes[0], r.first_frame) << r.name;
  }
}

TEST(ShapeAnimation, GlyphMovesOnlyItsPosition) {
  Shape a = rect_shape(0, 0, 8, 8);
  a.type = 3;
  Shape b = rect_shape(100, 0, 10, 10);
  b.type = 3;
  LayerShapes layer;
  paint(layer, {a}, Paint::Relayout);
  paint(layer, {b}, Paint::Rebuild);
  advance(layer, 0.0375, 0.0375);
  EXPECT_EQ(layer.presented.shapes[0].x, 6);  // 100 × 0.0625 = 6.25
  // An interpolated size would still be 8 here: 8 + 2 × 0.0625 = 8.125.
  EXPECT_EQ(layer.presented.shapes[0].w, 10);
  EXPECT_EQ(layer.presented.shapes[0].h, 10);
}

TEST(ShapeAnimation, SameTargetKeepsTheRunningTrack) {
  LayerShapes layer;
  paint(layer, {rect_shape(0, 0, 10, 10)}, Paint::Relayout);
  paint(layer, {rect_shape(160, 0, 10, 10)}, Paint::Rebuild);
  advance(layer, 0.0375, 0.0375);
  // An unchanged target must not restart the move. The track goes on to 0.1125 s, t = 0.75, and
  // reaches 150; a restart from 10 would be halfway after the next 0.075 s, at 85.
  paint(layer, {rect_shape(160, 0, 10, 10)}, Paint::Rebuild);
  ASSERT_EQ(layer.tracks.size(), 1u);
  EXPECT_DOUBLE_EQ(layer.tracks[0].elapsed, 0.0375);
  EXPECT_EQ(layer.presented.shapes[0].x, 10);
  advance(layer, 0.075, 0.075);
  EXPECT_EQ(layer.presented.shapes[0].x, 150);
}

TEST(ShapeAnimation, ChangeWhileFadingInTakesNewValuesAndKeepsFading) {
  LayerShapes layer;
  paint(layer, {rect_shape(0, 0, 10, 10, rgba(0, 0, 0, 255))}, Paint::Rebuild);
  advance(layer, 0.025, 0.025);
  // New position and colour show at once, while the opacity stays at the 128 of the half-finished
  // fade and its clock runs on; no separate change track starts.
  paint(layer, {rect_shape(5, 0, 10, 10, rgba(9, 9, 9, 255))}, Paint::Rebuild);
  ASSERT_EQ(layer.tracks.size(), 1u);
  EXPECT_EQ(layer.tracks[0].channel, AnimationChannel::Incoming);
  EXPECT_DOUBLE_EQ(layer.tracks[0].elapsed, 0.025);
  Shape expected = rect_shape(5, 0, 10, 10, rgba(9, 9, 9, 255));
  expected.opacity = 128;
  EXPECT_EQ(layer.presented.shapes[0], expected);
  advance(layer, 0.025, 0.025);
  EXPECT_EQ(layer.presented.shapes[0].opacity, 255);
}

TEST(ShapeAnimation, RemovedShapeFadesOutFirstThenIsDropped) {
  LayerShapes layer;
  ShapeBuffer first = recording({rect_shape(0, 0, 10, 10), rect_shape(50, 0, 10, 10)});
  paint(layer, std::move(first), Paint::Relayout);
  // Both shapes move, the first from 0 to 160 and the second from 50 to 60, so after 0.0375 s they
  // stand at 10 and at 50 + 10 × 0.0625 = 50.6, shown as 51.
  ShapeBuffer moved = recording({rect_shape(160, 0, 10, 10), rect_shape(60, 0, 10, 10)});
  paint(layer, std::move(moved), Paint::Rebuild);
  advance(layer, 0.0375, 0.0375);
  ASSERT_EQ(layer.presented.shapes[0].x, 10);

  // The first shape leaves; the second keeps its identity (scope 7, index 1).
  ShapeBuffer only_second;
  only_second.shapes.push_back(rect_shape(60, 0, 10, 10));
  // Pairing goes by identity, not position: index 1 makes this the former second shape although it
  // now comes first in its recording.
  only_second.identities.push_back(ShapeIdentity{7, 1});
  paint(layer, std::move(only_second), Paint::Rebuild);
  // The leaving shape keeps its slot in front until its fade ends, so the layer holds more shapes
  // than the recording.
  ASSERT_EQ(layer.tracked.size(), 2u);
  EXPECT_TRUE(layer.tracked[0].is_outgoing());
  EXPECT_EQ(layer.presented.shapes[0].x, 10) << "fades out from where it stands";
  ASSERT_EQ(layer.tracks.size(), 2u);
  EXPECT_EQ(layer.tracks[0].channel, AnimationChannel::Outgoing);
  EXPECT_EQ(layer.tracks[0].start.opacity, 255);

  // Channel 0 (0.05 s) runs first; the second shape's change waits for it.
  advance(layer, 0.025, 0.025);
  EXPECT_EQ(layer.presented.shapes[0].opacity, 128);
  EXPECT_EQ(layer.presented.shapes[1].x, 51) << "waits at t = 0.25 of its move";
  layer.upload.dirty.reset();
  // 0.025 finishes channel 0, the remaining 0.0375 goes to channel 1 (t = 0.5).
  const AdvanceResult r = advance(layer, 0.0625, 0.0625);
  EXPECT_TRUE(r.changed);
  ASSERT_EQ(layer.presented.shapes.size(), 1u);
  EXPECT_EQ(layer.presented.shapes[0].x, 55);  // e(0.5) = 0.5
  EXPECT_TRUE(layer.upload.dirty.full_upload()) << "shape count changed";
  ASSERT_EQ(layer.tracks.size(), 1u);
  // Dropping the first shape shifts the second from index 1 to 0, so the track's owner and the
  // shape's track number, counted from 1, both had to be renumbered.
  EXPECT_EQ(layer.tracks[0].owner, 0u);
  EXPECT_EQ(layer.tracked[0].track, 1u);
}

TEST(ShapeAnimation, RepaintWithoutRebuildPresentsChangesAtOnce) {
  LayerShapes layer;
  paint(layer, {rect_shape(0, 0, 10, 10), rect_shape(20, 0, 10, 10)}, Paint::Relayout);
  ShapeBuffer b;
  b.shapes.push_back(rect_shape(5, 0, 10, 10));
  b.identities.push_back(ShapeIdentity{7, 0});
  paint(layer, std::move(b), Paint::Repaint);
  EXPECT_TRUE(layer.tracks.empty());
  ASSERT_EQ(layer.presented.shapes.size(), 1u) << "the removed shape disappears at once";
  EXPECT_EQ(layer.presented.shapes[0].x, 5);
}

TEST(ShapeAnimation, SnapModes) {
  struct Row {
    const char* name;
    bool animate_structural;
    Paint kind;
    bool snaps;
  };
  const Row rows[] = {
      {"relayout without rebuild", true, Paint::Relayout, true},
      {"rebuild without structural animation", false, Paint::Rebuild, true},
      {"rebuild with structural animation", true, Paint::Rebuild, false},
  };
  for (const Row& r : rows) {
    LayerShapes layer;
    layer.settings.animate_structural = r.animate_structural;
    paint(layer, {rect_shape(0, 0, 10, 10)}, Paint::Relayout);
    paint(layer, {rect_shape(40, 0, 10, 10), rect_shape(0, 0, 1, 1)}, r.kind);
    if (r.snaps) {
      EXPECT_TRUE(layer.tracks.empty()) << r.name;
      EXPECT_EQ(layer.presented.shapes[0].x, 40) << r.name;
      EXPECT_TRUE(layer.settled) << r.name;
    } else {
      // One change track for the move to 40 and one fade-in for the added shape.
      EXPECT_EQ(layer.tracks.size(), 2u) << r.name;
    }
  }
}

TEST(ShapeAnimation, DuplicateKeysPairInOrder) {
  LayerShapes layer;
  ShapeBuffer old;
  old.shapes = {rect_shape(0, 0, 1, 1), rect_shape(50, 0, 1, 1)};
  old.identities = {{7, 0}, {7, 0}};
  paint(layer, std::move(old), Paint::Relayout);
  ShapeBuffer next;
  // The added shape in front has a key of its own; behind it the two equal keys pair by
  // occurrence, 0 with 10 and 50 with 60. Pairing by position would match the wrong shapes.
  next.shapes = {rect_shape(0, 0, 3, 3), rect_shape(10, 0, 1, 1), rect_shape(60, 0, 1, 1)};
  next.identities = {{9, 0}, {7, 0}, {7, 0}};
  paint(layer, std::move(next), Paint::Rebuild);
  ASSERT_EQ(layer.tracks.size(), 3u);
  EXPECT_EQ(layer.tracks[0].channel, AnimationChannel::Incoming);
  EXPECT_EQ(layer.tracks[1].start.x, 0) << "first with first";
  EXPECT_EQ(layer.tracks[2].start.x, 50) << "second with second";
}

TEST(ShapeAnimation, DrawEventsFollowTheirShapes) {
  // Declared before the layer, so it is destroyed after it: the callbacks the layer owns were
  // built with its address.
  int live = 0;
  LayerShapes layer;
  ShapeBuffer a = recording({rect_shape(0, 0, 1, 1), rect_shape(0, 0, 2, 2)});
  a.draw_events.push_back(DrawEvent{0, std::make_unique<CountingCallback>(&live, 1), 1});
  paint(layer, std::move(a), Paint::Relayout);
  ASSERT_EQ(layer.presented.draw_events.size(), 1u);
  EXPECT_EQ(layer.presented.draw_events[0].shape_index, 1u);
  EXPECT_EQ(layer.tracked[1].event_tag, 1);

  // A new shape in front: full matching re-indexes the event to the shape's place.
  ShapeBuffer b;
  b.shapes = {rect_shape(5, 5, 1, 1), rect_shape(0, 0, 1, 1), rect_shape(0, 0, 2, 2)};
  b.identities = {{3, 0}, {7, 0}, {7, 1}};
  b.draw_events.push_back(DrawEvent{0, std::make_unique<CountingCallback>(&live, 2), 2});
  paint(layer, std::move(b), Paint::Rebuild);
  ASSERT_EQ(layer.presented.draw_events.size(), 1u);
  EXPECT_EQ(layer.presented.draw_events[0].shape_index, 2u);
  EXPECT_EQ(static_cast<CountingCallback&>(*layer.presented.draw_events[0].callback).tag(), 2);
  EXPECT_EQ(live, 1) << "the previous frame's callback was released";
}

TEST(ShapeAnimation, IdleLayerReleasesSpareMemoryOnce) {
  LayerShapes layer;
  paint(layer, {rect_shape(0, 0, 1, 1)}, Paint::Rebuild);
  advance(layer, 1.0, 1.0);  // the fade-in ends
  paint(layer, {rect_shape(0, 0, 1, 1), rect_shape(4, 0, 1, 1)}, Paint::Relayout);
  EXPECT_FALSE(layer.trimmed);
  // Idle time adds up over calls: 1.5 s leaves the memory alone, and 0.6 s more, 2.1 s in all,
  // passes the limit.
  advance(layer, 1.5, 1.5);
  EXPECT_FALSE(layer.trimmed);
  advance(layer, 0.6, 0.6);
  EXPECT_TRUE(layer.trimmed);
  EXPECT_EQ(layer.old_to_new.capacity(), 0u);
  paint(layer, {rect_shape(9, 0, 1, 1), rect_shape(4, 0, 1, 1)}, Paint::Rebuild);
  EXPECT_FALSE(layer.trimmed) << "the next animation resets the idle time";
  EXPECT_EQ(layer.idle_seconds, 0.0);
}

TEST(ShapeAnimation, UpdateTrackWithoutStructuralPresentsAtOnce) {
  TrackedShape tracked{rect_shape(0, 0, 1, 1), 0, 0, 0};
  const TrackUpdate u = ShapeAnimation::update_track(tracked, rect_shape(0, 0, 1, 1),
                                                     rect_shape(9, 9, 1, 1), nullptr, false, 0.15);
  EXPECT_EQ(u.presented, rect_shape(9, 9, 1, 1));
  EXPECT_FALSE(u.track.has_value());
}

TEST(ShapeAnimation, OutgoingRecordPaintedAgainChangesFromItsFadedState) {
  TrackedShape tracked{rect_shape(0, 0, 1, 1), kOutgoing, 1, 0};
  tracked.target.opacity = 0;
  Shape faded = rect_shape(0, 0, 1, 1);
  faded.opacity = 100;
  const TrackUpdate u =
      ShapeAnimation::update_track(tracked, faded, rect_shape(0, 0, 1, 1), nullptr, true, 0.15);
  // Presented and painted shapes differ in opacity alone, 100 against 255, so the track covers
  // just that and starts from 100, without a jump.
  ASSERT_TRUE(u.track.has_value());
  EXPECT_EQ(u.track->mask, kAnimOpacity);
  EXPECT_EQ(u.presented.opacity, 100);
}

TEST(ShapeAnimationDeathTest, BuilderWithoutShapesIsFatal) {
  LayerShapes layer;
  ShapeBuffer b;
  EXPECT_DEATH(ShapeAnimation::update(layer, false, 0, false, 0, b, true),
               "An outgoing shape must exist");
}

TEST(ShapeAnimationDeathTest, MissingIdentitiesAreFatal) {
  LayerShapes layer;
  ShapeBuffer b;
  // No identity is added to match, which breaks the rule that both arrays run in parallel. The
  // `paint` overload for plain shapes would fill it in.
  b.shapes.push_back(rect_shape(0, 0, 1, 1));
  EXPECT_DEATH(after_paint(layer, b, true, true), "Missing shape identities");
}

// --- clip pages ---------------------------------------------------------------

ShapeBuffer clipped(std::vector<ClipRect> clips) {
  ShapeBuffer b = recording({rect_shape(0, 0, 1, 1)});
  for (std::size_t i = 0; i < clips.size(); ++i) b.clip_records[i] = clips[i];
  b.clip_count = clips.size();
  b.shapes[0].clip_bitmask = clips.empty() ? 0u : 1u;
  return b;
}

TEST(ClipPages, IdenticalClipSetsShareAPage) {
  const ClipRect a{0, 0, 10, 10, 0, 0, 0, 0};
  const ClipRect b{5, 5, 10, 10, 0, 0, 0, 0};
  const ClipRect c{7, 7, 10, 10, 0, 0, 0, 0};
  const ClipRect d{9, 9, 10, 10, 0, 0, 0, 0};
  LayerShapes layer;
  paint(layer, clipped({a, b, c}), Paint::Relayout);
  ASSERT_EQ(layer.clip_pages.size(), 1u);
  EXPECT_EQ(layer.current_page, 0u);
  EXPECT_TRUE(layer.clip_pages[0].dirty);
  EXPECT_EQ(layer.clip_pages[0].records[2], c);
  EXPECT_EQ(layer.clip_pages[0].records[3], ClipRect{});
  layer.clip_pages[0].dirty = false;  // as after an upload

  paint(layer, clipped({a, b, c}), Paint::Relayout);
  EXPECT_EQ(layer.clip_pages.size(), 1u);
  EXPECT_FALSE(layer.clip_pages[0].dirty) << "reused, nothing to upload";

  // Page 0 still serves the presented shapes while the new set is assigned, so a set that differs
  // in one record needs page 1. Page 0 is freed once the new shapes are presented.
  paint(layer, clipped({a, b, d}), Paint::Relayout);
  ASSERT_EQ(layer.clip_pages.size(), 2u);
  EXPECT_EQ(layer.current_page, 1u);
  EXPECT_EQ(layer.presented.shapes[0].clip_bank, 1u);
  EXPECT_FALSE(layer.clip_pages[0].in_use) << "released: no presented shape refers to it";

  // The new set goes to free page 0; page 1 then has no user left and, being last, is removed from
  // the list.
  paint(layer, clipped({d}), Paint::Relayout);
  EXPECT_EQ(layer.current_page, 0u) << "the first free page is taken";
  EXPECT_EQ(layer.clip_pages.size(), 1u) << "the free page at the end is dropped";
}

TEST(ClipPages, NoClipsMeansPageZeroAndNoCurrentPage) {
  LayerShapes layer;
  paint(layer, clipped({ClipRect{0, 0, 1, 1, 0, 0, 0, 0}}), Paint::Relayout);
  ShapeBuffer b = recording({rect_shape(0, 0, 1, 1), rect_shape(1, 1, 1, 1)});
  // A leftover bank, to show that it is overwritten with 0 even without clips.
  b.shapes[0].clip_bank = 5;
  EXPECT_EQ(assign_clip_page(layer, b), 0u);
  EXPECT_EQ(layer.current_page, std::nullopt);
  EXPECT_EQ(b.shapes[0].clip_bank, 0u);
  EXPECT_TRUE(layer.shapes_recorded);
}

TEST(ExchangeShapes, MarksChangedIndicesOrFullUpload) {
  LayerShapes layer;
  layer.presented = recording({rect_shape(0, 0, 1, 1), rect_shape(1, 0, 1, 1), rect_shape(2, 0, 1, 1)});
  ShapeBuffer same_count = recording({rect_shape(0, 0, 1, 1), rect_shape(9, 0, 1, 1), rect_shape(2, 0, 1, 1)});
  exchange_shapes(layer, same_count);
  EXPECT_EQ(dirty(layer), (std::vector<Range>{{1, 2}}));
  EXPECT_EQ(same_count.shapes[1].x, 1) << "the other buffer holds the previous contents";
  ShapeBuffer fewer = recording({rect_shape(0, 0, 1, 1)});
  // Going from 3 shapes to 1 also moves the overlay, which lies right behind the presented shapes
  // in the buffer, so it has to be written again.
  exchange_shapes(layer, fewer);
  EXPECT_TRUE(layer.upload.dirty.full_upload());
  EXPECT_TRUE(layer.upload.overlay_dirty);
}

}  // namespace
}  // namespace toolkit::draw
