/*
 * Checks byte strings for well-formed UTF-8 and turns ill-formed ones into readable text. Both
 * entry points walk the bytes through the same step function, so they agree on where a bad part
 * starts and how long it is.
 */
#include "core/model/codec/utf8.hpp"

namespace core::model::codec {

namespace {

// Length of the valid sequence at `i`, or the error at `i`: the length of the
// maximal ill-formed part (1 to 3), or 0 when the bytes end inside an
// otherwise valid sequence.
struct Step {
  bool valid;
  std::size_t length;
};

Step step_at(std::span<const std::uint8_t> b, std::size_t i) {
  std::uint8_t first = b[i];
  if (first < 0x80) return {true, 1};
  std::size_t width;
  std::uint8_t lo = 0x80, hi = 0xbf;
  if (first >= 0xc2 && first <= 0xdf) {
    width = 2;
  } else if (first >= 0xe0 && first <= 0xef) {
    width = 3;
    // These bounds shut out overlong forms, surrogates and values above U+10FFFF. For ED A0 80 the
    // second byte exceeds 9F, so the step fails with length 1; the lossy conversion then replaces
    // all three bytes one by one.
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
    if (i + k >= b.size()) return {false, 0};
    std::uint8_t c = b[i + k];
    std::uint8_t min = k == 1 ? lo : 0x80;
    std::uint8_t max = k == 1 ? hi : 0xbf;
    if (c < min || c > max) return {false, k};
  }
  return {true, width};
}

}  // namespace

std::optional<Utf8Error> check_utf8(std::span<const std::uint8_t> bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (bytes[i] < 0x80) {
      ++i;
      continue;
    }
    Step s = step_at(bytes, i);
    if (!s.valid) {
      // An empty error_length marks input cut off inside a sequence.
      Utf8Error e{i, std::nullopt};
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
    Step s = step_at(bytes, i);
    if (s.valid) {
      out.append(reinterpret_cast<const char*>(bytes.data() + i), s.length);
      i += s.length;
    } else {
      out += kReplacement;
      // A length of 0 would never advance, so the cut-off tail becomes one replacement and ends
      // the loop.
      i = s.length == 0 ? bytes.size() : i + s.length;
    }
  }
  return out;
}

}  // namespace core::model::codec
