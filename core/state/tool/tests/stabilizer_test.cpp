#include "core/state/tool/modules/stabilizer.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace core::state::tool {
namespace {

PointerSample at(float x, float y, float pressure, std::uint8_t phase = 1) {
  PointerSample s;
  s.x = x;
  s.y = y;
  s.pressure = pressure;
  s.tilt_x = 12.0f;
  s.button = 3;
  s.phase = phase;
  return s;
}

PointerStabilizer stabilizer(int window, float rope) {
  PointerStabilizer s;
  s.enabled.set(true);
  s.average_samples.set(window);
  s.rope_length.set(rope);
  return s;
}

TEST(PointerStabilizer, WithoutWindowOrRopeTheSampleIsUnchanged) {
  PointerStabilizer s = stabilizer(1, 0.0f);
  const PointerSample in = at(3.5f, -2.0f, 0.7f, 0);
  const PointerSample out = s.apply(in);
  EXPECT_EQ(out.x, in.x);
  EXPECT_EQ(out.y, in.y);
  EXPECT_EQ(out.pressure, in.pressure);
  EXPECT_EQ(out.tilt_x, in.tilt_x);
  EXPECT_EQ(out.button, in.button);
  EXPECT_EQ(out.phase, in.phase);
  EXPECT_TRUE(s.history.empty());
}

TEST(PointerStabilizer, PressureFadesInOverTheWindowAtAStrokeStart) {
  PointerStabilizer s = stabilizer(4, 0.0f);
  PointerSample out = s.apply(at(10, 20, 1.0f, 0));
  EXPECT_EQ(out.pressure, 0.25f);
  EXPECT_EQ(out.x, 10.0f);
  EXPECT_EQ(out.y, 20.0f);
  for (float expected : {0.5f, 0.75f, 1.0f}) EXPECT_EQ(s.apply(at(10, 20, 1.0f)).pressure, expected);
  // A new stroke refills the window.
  EXPECT_EQ(s.apply(at(0, 0, 1.0f, 0)).pressure, 0.25f);
}

TEST(PointerStabilizer, TheRopePointTrailsByTheRopeLength) {
  PointerStabilizer s = stabilizer(1, 10.0f);
  PointerSample out = s.apply(at(6, 0, 1));
  EXPECT_EQ(out.x, 0.0f);  // 6 pixels from the rope point at the origin
  EXPECT_EQ(out.y, 0.0f);
  out = s.apply(at(25, 0, 1));
  EXPECT_NEAR(out.x, 15.0f, 1e-5f);
  EXPECT_EQ(out.y, 0.0f);
  EXPECT_EQ(s.average, (mathlib::Vec2{25, 0}));
}

// A rope left where the last stroke ended would start the next stroke L
// pixels from the pen, towards that end: a stroke starts at its first
// sample, with or without averaging, and the rope then trails from there.
TEST(PointerStabilizer, ANewStrokeStartsTheRopeAtItsFirstSample) {
  for (const int window : {1, 4}) {
    SCOPED_TRACE(window);
    PointerStabilizer s = stabilizer(window, 10.0f);
    s.apply(at(0, 0, 1, 0));
    for (float x = 10; x <= 200; x += 10) s.apply(at(x, 0, 1));
    ASSERT_GT(s.rope_point.x, 150.0f) << "the first stroke ended near x 200";
    const PointerSample out = s.apply(at(0, 50, 1, 0));
    EXPECT_EQ(out.x, 0.0f);
    EXPECT_EQ(out.y, 50.0f);
  }
  // From there the rope trails as ever: a pen 6 pixels away leaves the
  // point where it is, 25 pixels away pulls it 15 pixels along the motion.
  PointerStabilizer s = stabilizer(1, 10.0f);
  s.apply(at(200, 0, 1, 0));
  s.apply(at(300, 0, 1));
  s.apply(at(0, 50, 1, 0));
  PointerSample out = s.apply(at(6, 50, 1));
  EXPECT_EQ(out.x, 0.0f);
  EXPECT_EQ(out.y, 50.0f);
  out = s.apply(at(25, 50, 1));
  EXPECT_NEAR(out.x, 15.0f, 1e-5f);
  EXPECT_EQ(out.y, 50.0f);
}

TEST(PointerStabilizer, AWiderWindowIsPaddedWithTheCurrentSample) {
  PointerStabilizer s = stabilizer(4, 0.0f);
  s.apply(at(0, 0, 1, 0));
  for (int i = 0; i < 3; ++i) s.apply(at(0, 0, 1));
  s.average_samples.set(8);
  // Four copies of the new sample at 8 join the four entries at 0, and the
  // sample itself replaces one of those: 5 of 8 entries are at 8.
  EXPECT_EQ(s.apply(at(8, 0, 1)).x, 5.0f);
}

TEST(PointerStabilizer, ANarrowerWindowKeepsTheCursorInsideTheRing) {
  PointerStabilizer s = stabilizer(8, 0.0f);
  s.apply(at(0, 0, 1, 0));
  for (float x : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f}) s.apply(at(x, 0, 1));
  ASSERT_EQ(s.cursor, 6u);
  // The ring keeps 0, 1, 2, 3; the cursor past its end starts over at 0.
  s.average_samples.set(4);
  EXPECT_EQ(s.apply(at(10, 0, 1)).x, (10.0f + 1 + 2 + 3) / 4);
  EXPECT_EQ(s.history.size(), 4u);
  EXPECT_EQ(s.cursor, 1u);
}

TEST(PointerStabilizer, DisablingResetsEverything) {
  PointerStabilizer s = stabilizer(4, 5.0f);
  s.apply(at(0, 0, 1, 0));
  s.apply(at(40, 0, 1));
  s.enabled.set(false);
  const PointerSample passed = s.apply(at(7, 7, 0.5f));
  EXPECT_EQ(passed.x, 7.0f);
  EXPECT_TRUE(s.history.empty());
  EXPECT_EQ(s.history.capacity(), 0u);
  EXPECT_EQ(s.cursor, 0u);
  EXPECT_EQ(s.rope_point, (mathlib::Vec2{}));
  // Enabled again, the rope starts from the origin.
  s.enabled.set(true);
  s.average_samples.set(1);
  EXPECT_NEAR(s.apply(at(20, 0, 1)).x, 15.0f, 1e-5f);
}

}  // namespace
}  // namespace core::state::tool
