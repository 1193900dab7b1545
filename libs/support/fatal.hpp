#pragma once

#include <string_view>

namespace support {

/// Ends the program after writing `message` and a newline to standard error
/// (flushed first): the reaction to a broken invariant for code below the
/// toolkit. Any thread.
[[noreturn]] void fatal(std::string_view message);

}  // namespace support
