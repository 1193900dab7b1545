#include "toolkit/core/resources/graphemes.hpp"

#include <memory>

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include "toolkit/core/resources/utf8.hpp"

namespace toolkit::core::resources {

namespace {

struct BreakIteratorHolder {
  UBreakIterator* iterator = nullptr;
  BreakIteratorHolder() {
    UErrorCode err = U_ZERO_ERROR;
    iterator = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &err);
    if (U_FAILURE(err)) iterator = nullptr;
  }
  ~BreakIteratorHolder() {
    if (iterator != nullptr) ubrk_close(iterator);
  }
};

// Boundaries one character apart: what a text gets when the break iterator is
// unavailable.
std::vector<std::size_t> character_boundaries(std::string_view text) {
  std::vector<std::size_t> out{0};
  for (std::size_t i = 0; i < text.size();) {
    i += decode_utf8(text, i).length;
    out.push_back(i);
  }
  return out;
}

}  // namespace

std::vector<std::size_t> grapheme_boundaries(std::string_view text) {
  if (text.empty()) return {0};
  thread_local BreakIteratorHolder holder;
  if (holder.iterator == nullptr) return character_boundaries(text);
  UErrorCode err = U_ZERO_ERROR;
  UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &err);
  if (U_FAILURE(err)) return character_boundaries(text);
  ubrk_setUText(holder.iterator, ut, &err);
  if (U_FAILURE(err)) {
    utext_close(ut);
    return character_boundaries(text);
  }
  // ICU reports boundaries as indexes into the UTF-8 bytes. Only those on a
  // character boundary as this module decodes the text are kept, so that ill-formed
  // bytes (one character each here) never split a character.
  const std::vector<std::size_t> chars = character_boundaries(text);
  std::vector<std::size_t> out{0};
  std::size_t c = 0;
  for (std::int32_t b = ubrk_next(holder.iterator); b != UBRK_DONE; b = ubrk_next(holder.iterator)) {
    const auto offset = static_cast<std::size_t>(b);
    if (offset <= out.back() || offset > text.size()) continue;
    while (c < chars.size() && chars[c] < offset) ++c;
    if (c < chars.size() && chars[c] == offset) out.push_back(offset);
  }
  if (out.back() != text.size()) out.push_back(text.size());
  utext_close(ut);
  return out;
}

}  // namespace toolkit::core::resources
