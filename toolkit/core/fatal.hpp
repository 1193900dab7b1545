#pragma once

#include <string_view>

namespace toolkit::core {

/// Ends the program after printing `message` on standard error: the reaction to a
/// broken invariant of the element tree or the frame. Any thread.
[[noreturn]] void fatal(std::string_view message);

}  // namespace toolkit::core
