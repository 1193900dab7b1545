/*
 * Pins the text form of key bindings in both directions, together with the name table both rely
 * on. Parsing is lenient about outer spaces, modifier order and separators but strict about case
 * and names; formatting writes one canonical text. The round-trip test joins the two, feeding each
 * formatted binding back to the parser, and the last test fixes what makes two bindings equal.
 */
#include "application/settings/keymap/serializer.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace application::settings {
namespace {

using Chord = KeyBinding::Chord;
using Single = KeyBinding::Single;

// The codes follow the USB HID keyboard numbering, where letters run on from A = 4: S is 18
// letters later, so 4 + 18 = 22.
constexpr std::uint32_t kA = 4, kS = 22, kTab = 43;

// The flags go ctrl, shift, alt; as plain bools they compile just as well when swapped.
KeyBinding chord(std::uint32_t code, bool ctrl, bool shift, bool alt) { return KeyBinding::chord(code, ctrl, shift, alt); }

TEST(ParseKeyBinding, AcceptedTexts) {
  struct Row {
    const char* text;
    KeyBinding expected;
  };
  // The last part of a chord is its key, even when it is a modifier: "Ctrl+Shift" is key 225 with
  // ctrl set. Repeated modifiers collapse into one flag. After "Key" or "Mouse" a run of colons
  // and spaces is skipped, possibly an empty one, so "KeyTab" and "Key: :  Tab " give the same
  // binding.
  const Row rows[] = {
      {"Disabled", KeyBinding::disabled()},
      {"  Disabled\t", KeyBinding::disabled()},
      {"\xE3\x80\x80" "Disabled\xC2\xA0", KeyBinding::disabled()},  // ideographic space, no-break space
      {"Ctrl+S", chord(kS, true, false, false)},
      {" Ctrl + S ", chord(kS, true, false, false)},
      {"Ctrl+Ctrl+S", chord(kS, true, false, false)},
      {"Shift+Ctrl+S", chord(kS, true, true, false)},
      {"Alt+Shift+Ctrl+Z", chord(29, true, true, true)},
      {"A", chord(kA, false, false, false)},
      {"]", chord(48, false, false, false)},
      {"Ctrl+Shift", chord(225, true, false, false)},
      {"Key:A", KeyBinding::key(kA)},
      {"KeyTab", KeyBinding::key(kTab)},
      {"Key:Tab", KeyBinding::key(kTab)},
      {"Key: Tab", KeyBinding::key(kTab)},
      {"Key: :  Tab ", KeyBinding::key(kTab)},
      {"Key:Alt", KeyBinding::key(226)},
      {"Mouse:Left", KeyBinding::mouse(0)},
      {"MouseLeft", KeyBinding::mouse(0)},
      {"Mouse: Left", KeyBinding::mouse(0)},
      {"Mouse::Left", KeyBinding::mouse(0)},
      {"Mouse:ScrollDown", KeyBinding::mouse(4)},
      {"Mouse:Middle", KeyBinding::mouse(2)},
  };
  for (const auto& r : rows) EXPECT_EQ(parse_key_binding(r.text), r.expected) << r.text;
}

TEST(ParseKeyBinding, RefusedTexts) {
  // Names match by exact case, and every part between plus signs must be there, which rules out
  // "Ctrl+", "+S" and "Ctrl++S". "Unknown" is refused although the formatter writes it, so a
  // nameless code cannot come back as some real key. The last two texts are not valid UTF-8 and
  // must be refused like any other bad name.
  const char* rows[] = {
      "", "   ", "disabled", "Disabled+A", "Key", "Key:", "Mouse", "Mouse:left", "Mouse:Back",
      "Mouse:Scroll Up", "ctrl+s", "Ctrl+s", "Ctrl+", "+S", "Ctrl++S", "Super+S", "Key\t:A",
      "Key:F1", "Unknown", "Key:Unknown", "Mouse:Unknown", "\xFF", "Ctrl+\xC3",
  };
  for (const char* text : rows) EXPECT_EQ(parse_key_binding(text), std::nullopt) << text;
}

TEST(FormatKeyBinding, Texts) {
  struct Row {
    KeyBinding binding;
    const char* text;
  };
  // Formatting has no failure result: a code without a name becomes "Unknown" behind its usual
  // prefix, with the modifiers kept.
  const Row rows[] = {
      {KeyBinding::disabled(), "Disabled"},
      {chord(kS, true, true, false), "Ctrl+Shift+S"},
      {chord(9, false, false, true), "Alt+F"},
      {chord(48, false, false, false), "]"},
      {chord(228, false, false, true), "Alt+Ctrl"},  // right Ctrl takes the left key's name
      {chord(58, true, false, false), "Ctrl+Unknown"},  // F1 has no name
      {KeyBinding::key(kTab), "Key:Tab"},
      {KeyBinding::key(44), "Key:Space"},
      {KeyBinding::key(230), "Key:Unknown"},
      {KeyBinding::mouse(2), "Mouse:Middle"},
      {KeyBinding::mouse(7), "Mouse:Unknown"},
  };
  for (const auto& r : rows) EXPECT_EQ(format_key_binding(r.binding), r.text) << r.text;
}

// Every named key and button, in every form, reads back from its own text;
// the right Ctrl and Shift come back as the left keys.
TEST(FormatKeyBinding, RoundTripsEveryName) {
  int named = 0;
  for (std::uint32_t code = 0; code < 256; ++code) {
    // Nameless codes format as "Unknown", which does not parse, so they cannot take part.
    if (!key_name(code)) continue;
    ++named;
    const std::uint32_t back = code == 228 ? 224 : code == 229 ? 225 : code;
    // The three low bits of flags stand for ctrl, shift and alt, which covers all eight
    // combinations; flags = 5 is ctrl and alt.
    for (int flags = 0; flags < 8; ++flags) {
      const KeyBinding c = chord(code, flags & 1, flags & 2, flags & 4);
      EXPECT_EQ(parse_key_binding(format_key_binding(c)), chord(back, flags & 1, flags & 2, flags & 4))
          << format_key_binding(c);
    }
    EXPECT_EQ(parse_key_binding(format_key_binding(KeyBinding::key(code))), KeyBinding::key(back));
  }
  // The loop passes over nameless codes silently, so this total of 58 is what catches a name lost
  // from the table or added to it.
  EXPECT_EQ(named, 26 + 10 + 17 + 5) << "letters, digits, 17 named keys, Ctrl/Shift/Alt and right Ctrl/Shift";
  for (std::uint32_t b = 0; b < 5; ++b)
    EXPECT_EQ(parse_key_binding(format_key_binding(KeyBinding::mouse(b))), KeyBinding::mouse(b));
}

TEST(KeyCodeFromName, Table) {
  struct Row {
    const char* name;
    std::optional<std::uint32_t> code;
  };
  // Digits run from "1" = 30 to "9" = 38, with "0" after them at 39, not before "1".
  const Row rows[] = {
      {"A", 4},        {"Z", 29},       {"1", 30},     {"9", 38},      {"0", 39},       {"-", 45},
      {"[", 47},       {"]", 48},       {",", 54},     {".", 55},      {"Enter", 40},   {"Escape", 41},
      {"Backspace", 42}, {"Space", 44}, {"Home", 74},  {"Delete", 76}, {"End", 77},     {"Right", 79},
      {"Left", 80},    {"Down", 81},    {"Up", 82},    {"Ctrl", 224},  {"Shift", 225},  {"Alt", 226},
      {"a", std::nullopt}, {"/", std::nullopt}, {";", std::nullopt}, {"=", std::nullopt},
      {"\\", std::nullopt}, {"'", std::nullopt}, {"tab", std::nullopt}, {"", std::nullopt},
      {"F1", std::nullopt}, {"AltGr", std::nullopt},
  };
  for (const auto& r : rows) EXPECT_EQ(key_code_from_name(r.name), r.code) << r.name;
  // The opposite direction: these codes sit between or beside named ones and must stay nameless.
  for (std::uint32_t code : {46u, 49u, 53u, 56u, 58u, 75u, 78u, 227u, 230u, 3u})
    EXPECT_EQ(key_name(code), std::nullopt) << code;
}

TEST(KeyBinding, EqualityByKindAndData) {
  EXPECT_EQ(KeyBinding::disabled(), KeyBinding::disabled());
  EXPECT_NE(chord(kA, false, false, false), KeyBinding::key(kA)) << "a chord and a single key differ";
  EXPECT_NE(KeyBinding::key(0), KeyBinding::mouse(0));
  // Built field by field, because the factory functions take no argument for the event flag.
  KeyBinding released{Chord{kS, true, false, true, false}};
  EXPECT_NE(released, chord(kS, true, false, false)) << "the event flag counts";
  KeyBinding pressed{Single{2, false, true}};
  EXPECT_NE(pressed, KeyBinding::mouse(2));
}

}  // namespace
}  // namespace application::settings
