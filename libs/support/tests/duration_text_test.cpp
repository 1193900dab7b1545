/*
 * Runs a table of nanosecond counts through duration_text, several of them on or beside a unit
 * boundary.
 */
#include "support/duration_text.hpp"

#include <gtest/gtest.h>

namespace support {
namespace {

TEST(DurationText, LargestUnitAndSignificantDigits) {
  using std::chrono::nanoseconds;
  struct Row {
    std::int64_t nanos;
    const char* text;
  };
  // 999 and 1'000 sit either side of the step to µs; the 61-second row shows that seconds are the
  // top unit.
  const Row rows[] = {
      {14'231'500, "14.2315ms"}, {2'000'000'000, "2s"},    {1'000'001'000, "1.000001s"}, {1'500'000'000, "1.5s"},
      {999, "999ns"},            {1'000, "1µs"},           {1'250, "1.25µs"},           {1'000'000, "1ms"},
      {0, "0ns"},                {-5, "0ns"},              {61'000'000'007, "61.000000007s"},
  };
  for (const Row& r : rows) EXPECT_EQ(duration_text(nanoseconds(r.nanos)), r.text) << r.nanos;
}

}  // namespace
}  // namespace support
