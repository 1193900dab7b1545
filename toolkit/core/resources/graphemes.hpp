#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace toolkit::core::resources {

/// The extended grapheme cluster boundaries of UTF-8 `text` (Unicode UAX #29) as
/// byte offsets, ascending, from 0 to `text.size()` (both included; an empty text
/// gives {0}). Every offset lies on a character boundary of `text` (as
/// `decode_utf8` steps through it), so ill-formed bytes never split a well-formed
/// character. Pure; main thread (the break iterator is kept per thread).
std::vector<std::size_t> grapheme_boundaries(std::string_view text);

}  // namespace toolkit::core::resources
