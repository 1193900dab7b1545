#pragma once

// For tests only (includes GoogleTest).
//
// A test that needs something outside the program (a display server, a
// helper program such as zenity or Xvfb) skips without it when a developer
// runs its binary by hand, but fails under the test script, which provides
// every prerequisite and says so in QUODA_REQUIRE_PREREQUISITES: there a
// missing one is a broken machine or a broken test, never a green skip.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace support::testing {

/// Whether the run must have every prerequisite (QUODA_REQUIRE_PREREQUISITES
/// set to anything but "" or "0"). Any thread.
inline bool prerequisites_required() {
  const char* value = std::getenv("QUODA_REQUIRE_PREREQUISITES");
  return value != nullptr && *value != '\0' && std::string_view(value) != "0";
}

}  // namespace support::testing

/// Ends the test when `condition` is false: a failure when the run requires
/// every prerequisite, a skip otherwise; `why` (anything a test message
/// streams) names what is missing. Use it only in a test body or a fixture's
/// SetUp (both return void), as a statement of its own.
#define QUODA_REQUIRE_PREREQUISITE(condition, why)                                          \
  if (condition) {                                                                          \
  } else if (::support::testing::prerequisites_required())                                  \
    GTEST_FAIL() << "missing prerequisite: " << why;                                        \
  else                                                                                      \
    GTEST_SKIP() << why
