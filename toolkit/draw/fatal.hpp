#pragma once

#include <string_view>

namespace toolkit::draw {

/// Ends the program after printing `message` on standard error: the reaction to a
/// broken internal invariant of the drawing records. Any thread.
[[noreturn]] void fatal(std::string_view message);

}  // namespace toolkit::draw
