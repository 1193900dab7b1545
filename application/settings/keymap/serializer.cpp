/*
 * Converts key bindings to and from their settings text. Parsing trims the text, tries the fixed
 * word, then the two prefixes, and treats what is left as a chord split at '+'. Formatting picks
 * its form from the variant's active alternative. Both directions take key names from the
 * toolkit's key table and button names from one local array, so a named code is written with a
 * name the parser knows.
 */
#include "application/settings/keymap/serializer.hpp"

#include <array>

#include "toolkit/core/key_code.hpp"

namespace application::settings {
namespace {

// The position is the button code, for reading and writing alike, so the order is fixed.
constexpr std::array<std::string_view, 5> kMouseButtons = {"Left", "Right", "Middle", "ScrollUp",
                                                           "ScrollDown"};

// Code points with the Unicode White_Space property.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// Decodes the sequence of `n` bytes at the start of `s` when it is a
// well-formed sequence of exactly that length; else nothing.
std::optional<char32_t> decode(std::string_view s, std::size_t n) {
  if (s.size() < n || n == 0 || n > 4) return std::nullopt;
  const auto b0 = static_cast<unsigned char>(s[0]);
  char32_t c;
  if (n == 1) return b0 < 0x80 ? std::optional<char32_t>(b0) : std::nullopt;
  if (n == 2 && (b0 & 0xE0) == 0xC0) c = b0 & 0x1F;
  else if (n == 3 && (b0 & 0xF0) == 0xE0) c = b0 & 0x0F;
  else if (n == 4 && (b0 & 0xF8) == 0xF0) c = b0 & 0x07;
  else return std::nullopt;
  for (std::size_t i = 1; i < n; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    // Each continuation byte adds six bits: E3 80 80 starts as 3, becomes 0xC0, then 0x3000, the
    // ideographic space.
    c = (c << 6) | (b & 0x3F);
  }
  // Smallest code point allowed for each length, indexed by `n`. It refuses overlong forms: C0 A0
  // would otherwise decode to 0x20 and be trimmed as a space.
  constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kMin[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  return c;
}

// Length announced by a first byte; 0 for a continuation byte or an invalid lead, which `decode`
// then refuses.
std::size_t leading_length(unsigned char b0) {
  if (b0 < 0x80) return 1;
  if ((b0 & 0xE0) == 0xC0) return 2;
  if ((b0 & 0xF0) == 0xE0) return 3;
  if ((b0 & 0xF8) == 0xF0) return 4;
  return 0;
}

// `s` without Unicode white space at either end. Bytes that are not
// well-formed UTF-8 count as other characters.
std::string_view trim(std::string_view s) {
  while (!s.empty()) {
    const std::size_t n = leading_length(static_cast<unsigned char>(s[0]));
    auto c = decode(s, n);
    if (!c || !is_white_space(*c)) break;
    s.remove_prefix(n);
  }
  while (!s.empty()) {
    std::size_t start = s.size() - 1;
    // Steps back over at most three continuation bytes to reach the possible lead byte, since a
    // sequence has at most four bytes.
    while (start > 0 && s.size() - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80)
      --start;
    const std::size_t n = s.size() - start;
    // The lead must announce exactly `n` bytes. For 20 80 the candidate is both bytes, 0x20 is no
    // two-byte lead, and trimming stops with the space kept.
    auto c = decode(s.substr(start), n);
    if (!c || !is_white_space(*c)) break;
    s.remove_suffix(n);
  }
  return s;
}

// The name after a "Mouse" or "Key" prefix: leading ':' and ' ' skipped,
// then trimmed.
std::string_view name_after_prefix(std::string_view rest) {
  const auto first = rest.find_first_not_of(": ");
  // With nothing but separators the name becomes empty, which matches no key or button.
  rest.remove_prefix(first == std::string_view::npos ? rest.size() : first);
  return trim(rest);
}

}  // namespace

std::optional<std::uint32_t> key_code_from_name(std::string_view name) {
  // Codes without a name yield an empty string, so an empty `name` would match the first of them.
  if (name.empty()) return std::nullopt;
  // Codes ascend, so the left Ctrl and Shift come before the right ones.
  for (std::uint32_t code = 0; code < 256; ++code) {
    if (toolkit::core::KeyCode::name(toolkit::core::KeyCode{static_cast<std::uint8_t>(code)}) == name) return code;
  }
  return std::nullopt;
}

std::optional<std::string_view> key_name(std::uint32_t code) {
  // The cast below keeps eight bits; without this check 256 would be looked up as code 0.
  if (code > 255) return std::nullopt;
  const std::string_view name = toolkit::core::KeyCode::name(toolkit::core::KeyCode{static_cast<std::uint8_t>(code)});
  if (name.empty()) return std::nullopt;
  return name;
}

std::optional<std::string_view> mouse_button_name(std::uint32_t button) {
  if (button >= kMouseButtons.size()) return std::nullopt;
  return kMouseButtons[button];
}

std::optional<KeyBinding> parse_key_binding(std::string_view text) {
  const std::string_view t = trim(text);
  if (t == "Disabled") return KeyBinding::disabled();
  // Both prefix tests come before chord parsing, so text starting with "Mouse" or "Key" either
  // parses as a single binding or is refused.
  if (t.starts_with("Mouse")) {
    const std::string_view name = name_after_prefix(t.substr(5));
    for (std::uint32_t b = 0; b < kMouseButtons.size(); ++b)
      if (kMouseButtons[b] == name) return KeyBinding::mouse(b);
    return std::nullopt;
  }
  if (t.starts_with("Key")) {
    if (auto code = key_code_from_name(name_after_prefix(t.substr(3)))) return KeyBinding::key(*code);
    return std::nullopt;
  }
  KeyBinding::Chord chord;
  std::string_view rest = t;
  // Every piece before a '+' must be a modifier and the last must be a key. "Ctrl + S" sets
  // `ctrl`, then finds S; "Ctrl+" leaves an empty last piece and is refused, while "Ctrl+Ctrl" is
  // the left Ctrl key with `ctrl` set.
  for (;;) {
    const auto plus = rest.find('+');
    const std::string_view piece = trim(rest.substr(0, plus));
    if (plus == std::string_view::npos) {
      auto code = key_code_from_name(piece);
      if (!code) return std::nullopt;
      chord.code = *code;
      return KeyBinding{chord};
    }
    if (piece == "Ctrl") chord.ctrl = true;
    else if (piece == "Shift") chord.shift = true;
    else if (piece == "Alt") chord.alt = true;
    else return std::nullopt;
    rest.remove_prefix(plus + 1);
  }
}

std::string format_key_binding(const KeyBinding& binding) {
  if (auto* chord = std::get_if<KeyBinding::Chord>(&binding.value)) {
    std::string out;
    if (chord->ctrl) out += "Ctrl+";
    if (chord->shift) out += "Shift+";
    if (chord->alt) out += "Alt+";
    out += key_name(chord->code).value_or("Unknown");
    return out;
  }
  if (auto* single = std::get_if<KeyBinding::Single>(&binding.value)) {
    if (single->is_key) return "Key:" + std::string(key_name(single->code).value_or("Unknown"));
    return "Mouse:" + std::string(mouse_button_name(single->code).value_or("Unknown"));
  }
  return "Disabled";
}

}  // namespace application::settings
