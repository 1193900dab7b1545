/*
 * Drives the pointer records with made-up instants, so each expected number can be worked out by
 * hand. Gestures go in through `press`, `move` and `release` in time order; the record is then
 * read directly or handed to `velocity` or `recent_short_touch_gestures` with an explicit `now`.
 * No test reads the real clock.
 */
#include "trackparser/state/input.hpp"

#include <gtest/gtest.h>

namespace trackparser {
namespace {

using namespace std::chrono_literals;

// Lies 1000 s after the clock's epoch, so the cutoff 100 ms before `now` is still a positive
// instant at offset 0.
const Instant t0 = Instant{} + 1000s;

struct Move {
  float x, y;
  std::chrono::milliseconds at;
};

TEST(PointerTrackVelocity, TableOfGestures) {
  struct Row {
    const char* name;
    std::vector<Move> moves;  // after a press at (0, 0) at t0
    std::chrono::milliseconds now;
    Point expected;
  };
  const Row rows[] = {
      {"press only", {}, 0ms, {0, 0}},
      {"press and one move: the press never counts", {{10, 0, 10ms}}, 10ms, {0, 0}},
      {"two moves 10 px in 10 ms", {{10, 0, 10ms}, {20, 0, 20ms}}, 20ms, {1000, 0}},
      {"same instant", {{10, 0, 10ms}, {20, 5, 10ms}}, 10ms, {0, 0}},
      {"all older than 100 ms", {{10, 0, 10ms}, {20, 0, 20ms}}, 500ms, {0, 0}},
      // 40 px over the last 40 ms, vertical 20 px: (1000, 500) px/s.
      {"three moves", {{0, 0, 10ms}, {20, 10, 30ms}, {40, 20, 50ms}}, 60ms, {1000, 500}},
      // The first two samples are older than 100 ms before now and are ignored.
      {"old samples ignored", {{100, 0, 10ms}, {200, 0, 20ms}, {0, 0, 200ms}, {10, 0, 210ms}}, 250ms, {1000, 0}},
  };
  for (const auto& r : rows) {
    PointerTrack t;
    t.press({0, 0}, t0, 0);
    // Offsets count from `t0`, not from the previous move. In "three moves", x covers 40 px
    // between 10 and 50 ms, so 40 / 0.04 = 1000 px/s; the idle 10 ms up to `now` do not lower it.
    for (const auto& m : r.moves) t.move({m.x, m.y}, t0 + m.at);
    const Point v = PointerTrack::velocity(t.current, t0 + r.now);
    EXPECT_NEAR(v.x, r.expected.x, 1e-2) << r.name;
    EXPECT_NEAR(v.y, r.expected.y, 1e-2) << r.name;
  }
}

TEST(PointerTrackVelocity, RingWrapsAndKeepsTheNewestFive) {
  PointerTrack t;
  t.press({0, 0}, t0, 0);
  // Eight moves 10 ms apart, 5 px each; only the last five stay in the ring.
  for (int i = 1; i <= 8; ++i) t.move({5.0f * i, 0}, t0 + std::chrono::milliseconds(10 * i));
  EXPECT_EQ(t.current.recent_count, 5);
  // Eight writes into five slots leave the next slot at 8 mod 5 = 3. Slots 0 to 2 then hold moves
  // 6 to 8 and slots 3 and 4 hold moves 4 and 5, so `velocity` has to sort before it takes
  // differences: 20 px over 40 ms.
  EXPECT_EQ(t.current.recent_index, 3);
  const Point v = PointerTrack::velocity(t.current, t0 + 80ms);
  EXPECT_NEAR(v.x, 500.0f, 1e-2);
  // The path length counts all eight steps of 5 px, including those whose samples have left the
  // ring.
  EXPECT_FLOAT_EQ(t.current.distance, 40.0f);
}

TEST(PointerTrack, ReleaseKeepsTheFinishedGesture) {
  PointerTrack t;
  t.press({1, 1}, t0, 3);
  t.move({4, 5}, t0 + 5ms);
  t.release({4, 5}, t0 + 10ms);
  EXPECT_FALSE(t.is_pressed());
  ASSERT_TRUE(t.finished.is_active());
  EXPECT_EQ(t.finished.start.position, (Point{1, 1}));
  // From (1, 1) to (4, 5) is a 3-4-5 triangle; the release at the same point adds nothing.
  EXPECT_FLOAT_EQ(t.finished.distance, 5.0f);
  EXPECT_EQ(&t.gesture(), &t.finished);
  EXPECT_FLOAT_EQ(t.finished.drag_threshold(), 6.0f);
}

TEST(TrackNumbers, MouseButtonsPenAndTouch) {
  struct Row { PointerKind kind; std::uint8_t button; std::uint8_t track; };
  const Row rows[] = {{PointerKind::Mouse, 0, 0}, {PointerKind::Mouse, 1, 1}, {PointerKind::Mouse, 2, 2},
                      {PointerKind::Mouse, 3, 2}, {PointerKind::Mouse, 4, 2}, {PointerKind::Pen, 0, 3},
                      {PointerKind::Pen, 1, 4},   {PointerKind::Touch, 0, 5}, {PointerKind::Touch, 9, 14}};
  for (const auto& r : rows) EXPECT_EQ(track_for(r.kind, r.button), r.track) << int(r.button);
}

TEST(ShortTouchGestures, OnlyRecentShortTouchesQualify) {
  auto tap = [](PointerKind kind, Point at, std::chrono::milliseconds start, std::chrono::milliseconds end,
                float travel) {
    PointerTrack t;
    t.kind = kind;
    t.press(at, t0 + start, 5);
    // The release itself carries the travel, as there is no move before it.
    t.release({at.x + travel, at.y}, t0 + end);
    return std::optional<PointerTrack>(t);
  };
  std::vector<std::optional<PointerTrack>> tracks = {
      tap(PointerKind::Touch, {10, 10}, 0ms, 100ms, 2),    // qualifies
      std::nullopt,                                         // vacant slot
      tap(PointerKind::Mouse, {20, 20}, 0ms, 100ms, 0),    // not touch
      tap(PointerKind::Pen, {20, 20}, 0ms, 100ms, 0),      // not touch
      tap(PointerKind::Touch, {30, 30}, 0ms, 400ms, 0),    // too long
      tap(PointerKind::Touch, {40, 40}, 0ms, 100ms, 50),   // too far
      tap(PointerKind::Touch, {50, 50}, 200ms, 250ms, 0),  // qualifies
  };
  const ShortTouchLimits limits{500ms, 200ms, 30.0f};
  const auto got = recent_short_touch_gestures(tracks, t0 + 300ms, limits);
  ASSERT_EQ(got.size(), 2u);
  // The release position is reported, not the press: 10 + 2 = 12.
  EXPECT_EQ(got[0], (Point{12, 10}));
  EXPECT_EQ(got[1], (Point{50, 50}));
  // By now the younger touch ended 1750 ms ago, beyond the 500 ms limit.
  EXPECT_TRUE(recent_short_touch_gestures(tracks, t0 + 2000ms, limits).empty());
}

}  // namespace
}  // namespace trackparser
