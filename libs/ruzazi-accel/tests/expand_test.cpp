/*
 * Checks the round join sampling and the guarded append to a triangle map with tables of cases.
 * The join cases compare each sample with an angle computed independently from the step size, and
 * the append cases compare the returned error, the captured standard error text and the map
 * afterwards.
 */
#include "ruzazi-accel/expand/face_map.hpp"
#include "ruzazi-accel/expand/round_join.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

namespace ruzazi_accel::expand {
namespace {

using mathlib::Vec2;

TEST(RoundJoin, StepsAndOffsets) {
  struct Row {
    const char* name;
    Vec2 start, end;
    std::size_t samples;
    float step_degrees;  // signed turn between consecutive offsets
    float length;        // every offset keeps the start's length
  };
  // Sample counts are steps plus one: a quarter turn is 90 / 15 = 6 steps, hence 7 samples, and a
  // half turn is 12 steps, hence 13.
  const Row rows[] = {
      {"quarter turn", {1, 0}, {0, 1}, 7, 15.0f, 1.0f},
      // atan(0.1) = 5.7105931 degrees, taken in two steps.
      {"small turn keeps the 2-step minimum", {1, 0}, {1, 0.1f}, 3, 2.8552946f, 1.0f},
      {"clockwise turn, end length ignored", {1, 0}, {0, -2}, 7, -15.0f, 1.0f},
      {"half turn", {1, 0}, {-1, 0}, 13, 15.0f, 1.0f},
      {"30 degrees is 2 steps", {2, 0}, {std::cos(0.5235988f), std::sin(0.5235988f)}, 3, 15.0f, 2.0f},
      {"45 degrees is 3 steps", {0, 1}, {-1, 1}, 4, 15.0f, 1.0f},
      {"parallel offsets", {3, 4}, {6, 8}, 3, 0.0f, 5.0f},
      {"zero start", {0, 0}, {0, 1}, 3, 0.0f, 0.0f},
  };
  const Vec2 anchor{5, -2};
  for (const Row& r : rows) {
    std::vector<ArcSample> arc = round_join_arc(anchor, r.start, r.end);
    // Stops the test on a wrong count, because front() below needs a non-empty list.
    ASSERT_EQ(arc.size(), r.samples) << r.name;
    // Exact equality is fair here: sample 0 is rotated by angle 0, whose cosine is 1 and sine 0.
    EXPECT_EQ(arc.front().offset, r.start) << r.name;
    float base = std::atan2(r.start.y, r.start.x);
    for (std::size_t k = 0; k < arc.size(); ++k) {
      EXPECT_EQ(arc[k].anchor, anchor) << r.name;
      // For the clockwise row, sample 2 is expected at 0 + 2 * -15 = -30 degrees.
      float angle = base + static_cast<float>(k) * r.step_degrees * std::numbers::pi_v<float> / 180.0f;
      EXPECT_NEAR(arc[k].offset.x, r.length * std::cos(angle), 1e-5f) << r.name << " sample " << k;
      EXPECT_NEAR(arc[k].offset.y, r.length * std::sin(angle), 1e-5f) << r.name << " sample " << k;
    }
  }
}

TEST(RoundJoin, EndsAlongTheEndDirection) {
  // The end offset has length 2, yet the last sample is expected at (0, -1), on the start's unit
  // circle.
  std::vector<ArcSample> arc = round_join_arc({0, 0}, {1, 0}, {0, -2});
  EXPECT_NEAR(arc.back().offset.x, 0.0f, 1e-6f);
  EXPECT_NEAR(arc.back().offset.y, -1.0f, 1e-6f);
  // A NaN angle gives a count of 0, which is raised to 2 steps. Just the size is compared, since
  // NaN offsets equal nothing.
  arc = round_join_arc({0, 0}, {NAN, 0}, {0, 1});
  EXPECT_EQ(arc.size(), 3u);
}

TEST(FaceMap, GuardedAppend) {
  struct Row {
    const char* name;
    std::size_t length;
    std::uint32_t face;
    bool appended;
    std::string diagnostic;
  };
  const Row rows[] = {
      {"matching index appends", 5, 5, true, ""},
      {"first face", 0, 0, true, ""},
      {"index ahead is refused", 5, 6,
       false, "[compute_expand_geometry] Added face index 6 did not match triangle map length 5\n"},
      {"index behind is refused", 5, 2,
       false, "[compute_expand_geometry] Added face index 2 did not match triangle map length 5\n"},
      {"huge index", 0, 4294967295u,
       false, "[compute_expand_geometry] Added face index 4294967295 did not match triangle map length 0\n"},
  };
  for (const Row& r : rows) {
    // The filler 7 differs from the appended -3, so back() tells a new entry from an old one.
    std::vector<std::int32_t> map(r.length, 7);
    // Capturing has to begin before the call and end right after it, so that the text belongs to
    // this row alone.
    testing::internal::CaptureStderr();
    auto result = push_face_index(map, r.face, -3);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result.has_value(), r.appended) << r.name;
    EXPECT_EQ(err, r.diagnostic) << r.name;
    EXPECT_EQ(map.size(), r.length + (r.appended ? 1 : 0)) << r.name;
    if (r.appended) {
      EXPECT_EQ(map.back(), -3) << r.name;
    } else {
      EXPECT_EQ(result.error().face_index, r.face) << r.name;
      EXPECT_EQ(result.error().map_length, r.length) << r.name;
    }
  }
}

}  // namespace
}  // namespace ruzazi_accel::expand
