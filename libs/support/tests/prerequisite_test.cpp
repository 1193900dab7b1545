/*
 * Runs the prerequisite macro under several settings of its environment variable and checks
 * whether the body runs on, skips or fails. GoogleTest's fake reporter intercepts the macro's
 * result, so an expected failure does not fail this test. The variable is saved first and put back
 * after the loop.
 */
#include "support/testing/prerequisite.hpp"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace support::testing {
namespace {

// The macro returns from the function it stands in, so it gets a void one of its own and the loop
// below goes on.
void needs(bool present) { QUODA_REQUIRE_PREREQUISITE(present, "the helper program"); }

// What a test needing something gets, by the run's requirement and by
// whether the thing is there: nothing, a skip or a failure.
TEST(RequirePrerequisite, SkipsByHandAndFailsWhereTheRunRequiresIt) {
  enum class Outcome { Runs, Skipped, Failed };
  struct Row {
    const char* name;
    const char* required;  // QUODA_REQUIRE_PREREQUISITES, or unset
    bool present;
    Outcome outcome;
  } rows[] = {
      {"by hand, missing", nullptr, false, Outcome::Skipped},
      {"by hand, present", nullptr, true, Outcome::Runs},
      {"required, missing", "1", false, Outcome::Failed},
      {"required, present", "1", true, Outcome::Runs},
      {"switched off, missing", "0", false, Outcome::Skipped},
      {"empty, missing", "", false, Outcome::Skipped},
  };
  std::optional<std::string> kept;
  // Copied into a string, because later setenv calls may invalidate the pointer getenv returned.
  if (const char* old = std::getenv("QUODA_REQUIRE_PREREQUISITES")) kept = old;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.required) {
      setenv("QUODA_REQUIRE_PREREQUISITES", row.required, 1);
    } else {
      unsetenv("QUODA_REQUIRE_PREREQUISITES");
    }
    ::testing::TestPartResultArray results;
    {
      ::testing::ScopedFakeTestPartResultReporter reporter(
          ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
      needs(row.present);
    }
    // The fake reporter is gone by here, so the checks below count as real ones. No recorded
    // result means the body ran on.
    Outcome outcome = Outcome::Runs;
    if (results.size() == 1 && results.GetTestPartResult(0).skipped()) outcome = Outcome::Skipped;
    if (results.size() == 1 && results.GetTestPartResult(0).fatally_failed()) {
      outcome = Outcome::Failed;
      EXPECT_NE(std::string(results.GetTestPartResult(0).message()).find("missing prerequisite: the helper program"),
                std::string::npos);
    }
    // Two or more results would leave the outcome at Runs, so their number is checked as well.
    EXPECT_LE(results.size(), 1);
    EXPECT_EQ(outcome, row.outcome);
  }
  if (kept) {
    setenv("QUODA_REQUIRE_PREREQUISITES", kept->c_str(), 1);
  } else {
    unsetenv("QUODA_REQUIRE_PREREQUISITES");
  }
}

}  // namespace
}  // namespace support::testing
