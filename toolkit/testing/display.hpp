#pragma once

#include <cstdlib>

namespace toolkit::testing {

/// Whether a display server is there for window tests (X11 or Wayland).
/// Window tests skip without one, so that running their binary directly
/// outside the test script (which starts Xvfb) reports them skipped, not
/// failed.
inline bool has_display() { return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr; }

}  // namespace toolkit::testing
