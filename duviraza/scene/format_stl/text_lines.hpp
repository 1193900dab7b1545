#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

// The text rules the line-based scene formats share (ASCII STL, Wavefront OBJ
// and MTL): lines split at line feeds with one optional carriage return,
// Unicode White_Space trimming and token splitting, and strict decimal
// numbers. All functions are pure and may run on any thread. The text must be
// valid UTF-8.
namespace duviraza::scene::stl {

/// Byte length of the Unicode White_Space character that starts `s` (tab,
/// line feed, vertical tab, form feed, carriage return, space, U+0085,
/// U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000),
/// or 0 when `s` does not start with one.
std::size_t leading_whitespace_length(std::string_view s);

/// `s` without Unicode White_Space at both ends.
std::string_view trim_whitespace(std::string_view s);
/// `s` without Unicode White_Space at its end.
std::string_view trim_trailing_whitespace(std::string_view s);

/// Splits `line` into tokens at runs of Unicode White_Space; `out` is cleared
/// first. The tokens view `line`.
void split_tokens(std::string_view line, std::vector<std::string_view>& out);

/// Walks the lines of a text: pieces between line feeds, each without one
/// trailing carriage return; an empty piece after the last line feed is not
/// a line, so "a\n" has one line and "" none. Views `text`.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : rest_(text) {}
  /// The next line, or none at the end.
  std::optional<std::string_view> next();

 private:
  std::string_view rest_;
  bool done_ = false;
};

/// The number a token spells when the whole token is a decimal literal
/// (optional sign, digits with an optional "." and fraction, at least one
/// digit, optional exponent with optional sign and digits) or "inf",
/// "infinity" or "nan" in any letter case with an optional sign; correctly
/// rounded to f32 (overflow gives infinity, underflow zero). None otherwise.
std::optional<float> parse_f32(std::string_view token);

/// `parse_f32` of token `i` of `tokens`, or `fallback` when the token is
/// missing or not a number.
float parse_f32_at(const std::vector<std::string_view>& tokens, std::size_t i, float fallback);

/// True when `bytes` are well-formed UTF-8 (`support::is_valid_utf8`), with
/// a quick scan over the leading ASCII bytes: scene text is mostly ASCII and
/// runs to tens of megabytes.
bool is_valid_utf8_text(std::string_view bytes);

/// `text` without a leading UTF-8 byte-order mark (EF BB BF).
std::string_view skip_utf8_bom(std::string_view text);

}  // namespace duviraza::scene::stl
