#pragma once

#include <string_view>

namespace toolkit::core {

/// Ends the program after printing `message` on standard error: the toolkit's one
/// reaction to a broken invariant (of the element tree, the frame, the drawing
/// records or the GPU side). Any thread.
[[noreturn]] void fatal(std::string_view message);

}  // namespace toolkit::core
