/*
 * Checks the float to integer conversions at the ends of the integer ranges, where a plain cast
 * may be undefined, and around zero, where truncation and floor part.
 */
#include "support/saturating.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace support {
namespace {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(Saturating, FloatsTurnIntoIntegersWithoutLeavingTheirRange) {
  struct Row {
    const char* name;
    float v;
    std::int32_t truncated, floored;
  };
  // The lowest value is spelt as a difference because the literal 2147483648 does not fit in an
  // int. Floats just below 2^31 are 128 apart, hence 2147483520 as the last one in range.
  const Row rows[] = {
      {"NaN", kNan, 0, 0},
      {"+inf", kInf, 2147483647, 2147483647},
      {"-inf", -kInf, -2147483647 - 1, -2147483647 - 1},
      {"2^31", 2147483648.0f, 2147483647, 2147483647},
      {"largest float below 2^31", 2147483520.0f, 2147483520, 2147483520},
      {"-2^31", -2147483648.0f, -2147483647 - 1, -2147483647 - 1},
      {"below -2^31", -2147483904.0f, -2147483647 - 1, -2147483647 - 1},
      {"-2.5", -2.5f, -2, -3},
      {"2.5", 2.5f, 2, 2},
      {"-0", -0.0f, 0, 0},
      {"just below zero", -1e-30f, 0, -1},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(saturating_cast<std::int32_t>(r.v), r.truncated) << r.name;
    EXPECT_EQ(floor_to_i32(r.v), r.floored) << r.name;
  }
}

TEST(Saturating, EveryIntegerTypeStopsAtItsEnds) {
  EXPECT_EQ(saturating_cast<std::int16_t>(40000.0f), 32767);
  EXPECT_EQ(saturating_cast<std::int16_t>(-40000.0f), -32768);
  // Still inside the range, so it truncates toward zero to -32767 and does not stop at -32768.
  EXPECT_EQ(saturating_cast<std::int16_t>(-32767.9f), -32767);
  EXPECT_EQ(saturating_cast<std::uint32_t>(-5.0f), 0u);
  EXPECT_EQ(saturating_cast<std::uint32_t>(5e9f), 4294967295u);
  EXPECT_EQ(saturating_cast<std::int64_t>(1e19f), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(saturating_cast<std::int64_t>(-1e19), std::numeric_limits<std::int64_t>::min());
  // A double holds this value exactly, a quarter below the largest integer, so it truncates; as a
  // float it would round to 2^31 and saturate.
  EXPECT_EQ(saturating_cast<std::int32_t>(2147483646.75), 2147483646);
  EXPECT_EQ(saturating_cast<std::int32_t>(2147483647.0), 2147483647);
  EXPECT_EQ(saturating_cast<std::int32_t>(std::nan("")), 0);
}

}  // namespace
}  // namespace support
