#include "duviraza/scene/format_stl/text_lines.hpp"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "support/text.hpp"

namespace duviraza::scene::stl {
namespace {

constexpr bool is_ascii_whitespace(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

// What a byte is to the tokenizer: part of a token, ASCII White_Space, or
// the first byte of a character that may be White_Space (U+0085, U+00A0,
// U+1680, U+2000 and up begin with C2, E1, E2 or E3; every other byte at or
// above 0x80 is part of a token).
enum ByteClass : std::uint8_t { kToken = 0, kSpace = 1, kMaybeSpace = 2 };
constexpr std::array<std::uint8_t, 256> kByteClass = [] {
  std::array<std::uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    if (is_ascii_whitespace(static_cast<unsigned char>(c))) t[c] = kSpace;
    if (c == 0xC2 || c == 0xE1 || c == 0xE2 || c == 0xE3) t[c] = kMaybeSpace;
  }
  return t;
}();

// The position of the first line feed in `p` [0, n), or n. Lines are short
// (tens of bytes): sixteen bytes are compared at once, inline, where a call
// to memchr would cost more than the search.
std::size_t find_line_feed(const char* p, std::size_t n) {
  std::size_t i = 0;
  const __m128i lf = _mm_set1_epi8('\n');
  for (; i + 16 <= n; i += 16) {
    const int mask =
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), lf));
    if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
  for (; i < n; ++i)
    if (p[i] == '\n') return i;
  return n;
}

// Length of the multi-byte White_Space sequence starting at `p` (n bytes
// available), 0 when there is none.
std::size_t multibyte_whitespace_at(const unsigned char* p, std::size_t n) {
  if (n >= 2 && p[0] == 0xC2 && (p[1] == 0x85 || p[1] == 0xA0)) return 2;
  if (n < 3) return 0;
  if (p[0] == 0xE1) return p[1] == 0x9A && p[2] == 0x80 ? 3 : 0;
  if (p[0] == 0xE2) {
    if (p[1] == 0x80) return (p[2] <= 0x8A && p[2] >= 0x80) || p[2] == 0xA8 || p[2] == 0xA9 || p[2] == 0xAF ? 3 : 0;
    return p[1] == 0x81 && p[2] == 0x9F ? 3 : 0;
  }
  if (p[0] == 0xE3) return p[1] == 0x80 && p[2] == 0x80 ? 3 : 0;
  return 0;
}

// Length of the White_Space character that ends `s`, 0 when none.
std::size_t trailing_whitespace_length(std::string_view s) {
  if (s.empty()) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  if (is_ascii_whitespace(p[n - 1])) return 1;
  if (p[n - 1] < 0x80) return 0;
  if (n >= 2 && multibyte_whitespace_at(p + n - 2, 2) == 2) return 2;
  if (n >= 3 && multibyte_whitespace_at(p + n - 3, 3) == 3) return 3;
  return 0;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view lower) {
  if (a.size() != lower.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

// Whether a decimal literal (already known to be well-formed, without sign)
// whose f32 conversion is out of range is large (>= 1) rather than tiny: the
// decimal exponent of its first non-zero digit decides.
bool literal_is_large(std::string_view digits) {
  std::int64_t int_digits = 0;      // significant digits before the point
  std::int64_t leading_zeros = 0;   // zeros after the point before the first non-zero digit
  bool seen_nonzero = false, after_point = false;
  std::size_t i = 0;
  for (; i < digits.size(); ++i) {
    const char c = digits[i];
    if (c == '.') { after_point = true; continue; }
    if (c == 'e' || c == 'E') break;
    if (!after_point) {
      if (c != '0') seen_nonzero = true;
      if (seen_nonzero) ++int_digits;
    } else if (!seen_nonzero) {
      if (c == '0') ++leading_zeros; else seen_nonzero = true;
    }
  }
  std::int64_t exponent = 0;
  if (i < digits.size()) {
    ++i;
    bool negative = false;
    if (i < digits.size() && (digits[i] == '+' || digits[i] == '-')) negative = digits[i++] == '-';
    for (; i < digits.size(); ++i) exponent = std::min<std::int64_t>(exponent * 10 + (digits[i] - '0'), 1'000'000'000);
    if (negative) exponent = -exponent;
  }
  const std::int64_t magnitude = int_digits > 0 ? int_digits + exponent : exponent - leading_zeros;
  return magnitude > 0;
}

}  // namespace

std::size_t leading_whitespace_length(std::string_view s) {
  if (s.empty()) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  if (p[0] < 0x80) return is_ascii_whitespace(p[0]) ? 1 : 0;
  return multibyte_whitespace_at(p, s.size());
}

std::string_view trim_trailing_whitespace(std::string_view s) {
  while (std::size_t n = trailing_whitespace_length(s)) s.remove_suffix(n);
  return s;
}

std::string_view trim_whitespace(std::string_view s) {
  while (std::size_t n = leading_whitespace_length(s)) s.remove_prefix(n);
  return trim_trailing_whitespace(s);
}

namespace {

// The tokens of a line of 16 to 64 bytes, none of them at or above 0x80
// (then ASCII White_Space is all the White_Space there is): one bit per byte
// marks the whitespace, and the tokens are the runs of clear bits. Only the
// line's own bytes are read (the last sixteen-byte load ends at the line's
// end). False, with `out` untouched, for any other line.
bool split_short_ascii_line(std::string_view line, std::vector<std::string_view>& out) {
  const std::size_t n = line.size();
  if (n > 64 || n < 16) return false;
  const char* p = line.data();
  std::uint64_t space = 0, high = 0;
  const __m128i blank = _mm_set1_epi8(' ');
  const __m128i tab = _mm_set1_epi8(9);
  const __m128i four = _mm_set1_epi8(4);
  for (std::size_t offset = 0; offset < n; offset += 16) {
    // The last piece overlaps the one before; its bytes before `offset` are
    // shifted out.
    const std::size_t from = offset + 16 <= n ? offset : n - 16;
    const unsigned shift = static_cast<unsigned>(offset - from);
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + from));
    // Tab to carriage return (9 to 13): v - 9 is at most 4, unsigned.
    const __m128i control = _mm_cmpeq_epi8(_mm_subs_epu8(_mm_sub_epi8(v, tab), four), _mm_setzero_si128());
    const __m128i ws = _mm_or_si128(_mm_cmpeq_epi8(v, blank), control);
    const auto bits = [shift](__m128i m) {
      return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(m))} >> shift;
    };
    space |= bits(ws) << offset;
    high |= bits(v) << offset;
  }
  if (high != 0) return false;
  if (n < 64) space |= ~std::uint64_t{0} << n;  // past the end counts as space
  std::uint64_t tokens = ~space;
  while (tokens != 0) {
    const int start = __builtin_ctzll(tokens);
    const std::uint64_t from_start = tokens >> start;
    const int length = ~from_start == 0 ? 64 - start : __builtin_ctzll(~from_start);
    out.emplace_back(line.data() + start, static_cast<std::size_t>(length));
    tokens = start + length >= 64 ? 0 : tokens & (~std::uint64_t{0} << (start + length));
  }
  return true;
}

}  // namespace

void split_tokens(std::string_view line, std::vector<std::string_view>& out) {
  out.clear();
  // Scene text is mostly short ASCII lines ("v 1.5 2 3", "f 1/1 2/2 3/3").
  if (split_short_ascii_line(line, out)) return;
  const auto* p = reinterpret_cast<const unsigned char*>(line.data());
  const auto* end = p + line.size();
  while (p < end) {
    // Skip a run of whitespace.
    while (p < end) {
      const std::uint8_t k = kByteClass[*p];
      if (k == kToken) break;
      if (k == kSpace) {
        ++p;
      } else if (std::size_t n = multibyte_whitespace_at(p, static_cast<std::size_t>(end - p))) {
        p += n;
      } else {
        break;
      }
    }
    if (p == end) break;
    const auto* start = p;
    while (p < end) {
      const std::uint8_t k = kByteClass[*p];
      if (k == kToken) {
        ++p;
      } else if (k == kSpace || multibyte_whitespace_at(p, static_cast<std::size_t>(end - p))) {
        break;
      } else {
        ++p;
      }
    }
    out.emplace_back(reinterpret_cast<const char*>(start), static_cast<std::size_t>(p - start));
  }
}

std::optional<std::string_view> LineReader::next() {
  if (done_ || rest_.empty()) return std::nullopt;
  std::string_view line;
  const std::size_t found = find_line_feed(rest_.data(), rest_.size());
  const std::size_t lf = found == rest_.size() ? std::string_view::npos : found;
  if (lf == std::string_view::npos) {
    line = rest_;
    rest_ = {};
    done_ = true;
  } else {
    line = rest_.substr(0, lf);
    rest_.remove_prefix(lf + 1);
  }
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

std::optional<float> parse_f32(std::string_view token) {
  if (token.empty()) return std::nullopt;
  bool negative = false;
  if (token[0] == '+' || token[0] == '-') {
    negative = token[0] == '-';
    token.remove_prefix(1);
  }
  if (token.empty()) return std::nullopt;
  const char first = token[0];
  float value = 0;
  if ((first >= '0' && first <= '9') || first == '.') {
    const auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (ptr != token.data() + token.size()) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
      value = literal_is_large(token) ? std::numeric_limits<float>::infinity() : 0.0f;
    } else if (ec != std::errc()) {
      return std::nullopt;
    }
  } else if (equals_ignoring_ascii_case(token, "inf") || equals_ignoring_ascii_case(token, "infinity")) {
    value = std::numeric_limits<float>::infinity();
  } else if (equals_ignoring_ascii_case(token, "nan")) {
    value = std::numeric_limits<float>::quiet_NaN();
  } else {
    return std::nullopt;
  }
  return negative ? -value : value;
}

float parse_f32_at(const std::vector<std::string_view>& tokens, std::size_t i, float fallback) {
  if (i >= tokens.size()) return fallback;
  return parse_f32(tokens[i]).value_or(fallback);
}

bool is_valid_utf8_text(std::string_view bytes) {
  // ASCII bytes are whole characters, so the check may start at the first
  // byte above 0x7F.
  std::size_t i = 0;
  while (i + 8 <= bytes.size()) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    if (word & 0x8080808080808080ull) break;
    i += 8;
  }
  while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80) ++i;
  return support::is_valid_utf8(bytes.substr(i));
}

std::string_view skip_utf8_bom(std::string_view text) {
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  return text;
}

}  // namespace duviraza::scene::stl
