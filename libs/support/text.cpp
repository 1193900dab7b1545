/*
 * Splits bytes into UTF-8 sequences and writes text in an escaped debug form. `step_at` holds the
 * decoding rules; the validating and the lossy functions walk the input with it, so they agree on
 * where an error starts and how long it is.
 */
#include "support/text.hpp"

#include <cstdio>

namespace support {

namespace {

// The valid sequence at `i` and its length, or the error there: the length of
// the maximal ill-formed part (1 to 3), or 0 when the bytes end inside an
// otherwise valid sequence.
struct Step {
  bool valid;
  std::size_t length;
};

// Requires `i < b.size()`, since the lead byte is read unchecked.
Step step_at(std::span<const std::uint8_t> b, std::size_t i) {
  const std::uint8_t first = b[i];
  if (first < 0x80) return {true, 1};
  // Width and the allowed range of the second byte, which excludes overlong
  // forms, surrogates and code points above U+10FFFF.
  std::size_t width;
  std::uint8_t lo = 0x80, hi = 0xbf;
  // Leads c0 and c1 fall through to the error, as they could only begin overlong forms.
  if (first >= 0xc2 && first <= 0xdf) {
    width = 2;
  } else if (first >= 0xe0 && first <= 0xef) {
    width = 3;
    if (first == 0xe0) lo = 0xa0;
    if (first == 0xed) hi = 0x9f;
  } else if (first >= 0xf0 && first <= 0xf4) {
    width = 4;
    if (first == 0xf0) lo = 0x90;
    if (first == 0xf4) hi = 0x8f;
  } else {
    return {false, 1};
  }
  for (std::size_t k = 1; k < width; ++k) {
    // Tested before the byte is read: e6 97 at the end of the input gives length 0, not an error
    // of length 2.
    if (i + k >= b.size()) return {false, 0};
    const std::uint8_t c = b[i + k];
    // The offending byte is not counted: e6 97 41 gives 2, so decoding resumes at 41, which may be
    // valid by itself.
    if (c < (k == 1 ? lo : 0x80) || c > (k == 1 ? hi : 0xbf)) return {false, k};
  }
  return {true, width};
}

}  // namespace

std::size_t utf8_sequence_length(std::span<const std::uint8_t> s, std::size_t i) {
  const Step step = step_at(s, i);
  return step.valid ? step.length : 0;
}

std::optional<Utf8Error> check_utf8(std::span<const std::uint8_t> bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const Step s = step_at(bytes, i);
    if (!s.valid) {
      Utf8Error e{i, std::nullopt};
      // A length of 0 leaves `error_length` empty, which marks input that ends inside a sequence.
      if (s.length > 0) e.error_length = static_cast<std::uint8_t>(s.length);
      return e;
    }
    i += s.length;
  }
  return std::nullopt;
}

std::string utf8_lossy(std::span<const std::uint8_t> bytes) {
  static constexpr char kReplacement[] = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const Step s = step_at(bytes, i);
    if (s.valid) {
      out.append(reinterpret_cast<const char*>(bytes.data() + i), s.length);
      i += s.length;
    } else {
      out += kReplacement;
      // A cut-off sequence reaches to the end, so the walk stops there; adding its length of 0
      // would loop forever.
      i = s.length == 0 ? bytes.size() : i + s.length;
    }
  }
  return out;
}

bool is_valid_utf8(std::span<const std::uint8_t> bytes) { return !check_utf8(bytes); }

std::string quote_debug(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        // Bytes from 0x80 up are copied as they are, so multi-byte characters stay readable.
        if (c < 0x20 || c == 0x7F) {
          char buf[12];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out += buf;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace support
