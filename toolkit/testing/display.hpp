#pragma once

#include <cstdlib>

#include "support/testing/prerequisite.hpp"

namespace toolkit::testing {

/// Whether a display server is there for window tests (X11 or Wayland).
inline bool has_display() { return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr; }

}  // namespace toolkit::testing

/// Ends a window test without a display: skipped when its binary runs by
/// hand, failed under the test script (which starts Xvfb for it).
#define QUODA_REQUIRE_DISPLAY() \
  QUODA_REQUIRE_PREREQUISITE(::toolkit::testing::has_display(), "needs a display (run under xvfb-run)")
