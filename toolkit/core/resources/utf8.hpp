#pragma once

#include <cstddef>
#include <string_view>

namespace toolkit::core::resources {

/// One decoded character: its code point and its length in bytes.
struct Utf8Char {
  char32_t code_point = 0;
  std::size_t length = 1;
};

/// Decodes the character at byte `i` of `s` (i < s.size()). A byte that does not
/// start a well-formed sequence (stray continuation, overlong form, surrogate, value
/// above U+10FFFF, truncated sequence) decodes as U+FFFD of length 1, so every byte
/// offset reached by stepping lies on a boundary and decoding never reads past the
/// end. Pure; any thread.
inline Utf8Char decode_utf8(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return {b0, 1};
  std::size_t len = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return {0xFFFD, 1};
  }
  if (s.size() - i < len) return {0xFFFD, 1};
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return {0xFFFD, 1};
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0xFFFD, 1};
  return {cp, len};
}

}  // namespace toolkit::core::resources
