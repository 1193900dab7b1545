// The writer's quoting and float forms read back through toml++ itself, an
// independent TOML reader.
#include "core/state/settings/settings_writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "core/state/settings/toml.hpp"

namespace core::state::settings {
namespace {

// Each text is both the key and the value of a one-line document, so looking it up by the original
// text checks the key's quoting, and the comparison checks the value's.
TEST(TomlIndependent, QuotedTextsReadBack) {
  const std::string texts[] = {"Ctrl+S",  "say \"hi\"", "back\\slash", "it's \"x\"", "tab\there",
                               "tab\t\"q\"", "line\nbreak", "bell\x07", "del\x7f", "", "日本", "'single'"};
  for (const auto& t : texts) {
    const std::string doc = toml_key(t) + " = " + toml_string(t) + "\n";
    auto parsed = toml::parse(doc);
    ASSERT_TRUE(parsed) << doc;
    const auto* value = parsed.table().get(t);
    ASSERT_NE(value, nullptr) << doc;
    ASSERT_TRUE(value->is_string()) << doc;
    EXPECT_EQ(value->as_string()->get(), t) << doc;
  }
}

TEST(TomlIndependent, FloatsReadBackAsTheSameFloat) {
  // Includes the largest finite float, the smallest normal one, and 1e-45f, which rounds to the
  // smallest subnormal.
  const float values[] = {0.5f,   1.0f,  0.1f,    0.3f,   1e20f, 3.4028235e38f, 1.17549435e-38f,
                          1e-45f, -0.0f, 12345.678f, 0.01f, std::numeric_limits<float>::infinity()};
  for (float v : values) {
    const std::string doc = "x = " + toml_float(v) + "\n";
    auto parsed = toml::parse(doc);
    ASSERT_TRUE(parsed) << doc;
    const auto* value = parsed.table().get("x");
    ASSERT_TRUE(value && value->is_floating_point()) << doc;
    // toml++ reads a double. The text "0.1" gives a double other than 0.1f widened, so only after
    // narrowing can the two be compared.
    const float back = static_cast<float>(value->as_floating_point()->get());
    EXPECT_EQ(back, v) << doc;
    // Needed for -0.0, which compares equal to 0.0.
    EXPECT_EQ(std::signbit(back), std::signbit(v)) << doc;
  }
  // NaN is unequal even to itself, so it can't go through the loop's comparison.
  auto parsed = toml::parse("x = " + toml_float(std::numeric_limits<float>::quiet_NaN()) + "\n");
  ASSERT_TRUE(parsed);
  EXPECT_TRUE(std::isnan(parsed.table().get("x")->as_floating_point()->get()));
}

// toml++'s whitespace test is defined for every character that
// `toml_safe_text` leaves in place: evaluated at compile time, a character
// that reached its "unreachable" branch would stop the build.
consteval bool whitespace_test_defined_for_kept_characters() {
  for (char32_t c = 0x80; c <= 0xFFFF; ++c)
    if (!is_moved_by_safe_text(c)) (void)toml::impl::is_non_ascii_horizontal_whitespace(c);
  return true;
}
// This proves the moved ranges wide enough, not that they are as narrow as possible; the count in
// the test below fixes their size.
static_assert(whitespace_test_defined_for_kept_characters());

// Encodes U+0080 to U+FFFF only, in two or three bytes: U+00E9 gives C3 A9, U+3042 gives E3 81 82.
std::string utf8(char32_t c) {
  std::string s;
  if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
  } else {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  }
  s += static_cast<char>(0x80 | (c & 0x3F));
  return s;
}

// The moved characters land one-to-one on characters of the same class that
// the whitespace test takes.
TEST(TomlSafeText, MovedCharactersKeepTheirClass) {
  std::set<std::string> seen;
  int moved = 0;
  for (char32_t c = 0x80; c <= 0xFFFF; ++c) {
    // Surrogates have no valid UTF-8 form, and toml_safe_text expects valid text.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::string in = utf8(c);
    const std::string out = toml_safe_text(in);
    if (!is_moved_by_safe_text(c)) {
      EXPECT_EQ(out, in) << std::hex << static_cast<unsigned>(c);
      continue;
    }
    ++moved;
    ASSERT_EQ(out.size(), 4u);
    ASSERT_TRUE(seen.insert(out).second) << "one to one: " << std::hex << static_cast<unsigned>(c);
    // Decodes the four bytes: U+00E9 comes out as F0 90 83 A9, which is U+100E9. The masks also
    // drop the sign bits of a signed char.
    const char32_t to = (static_cast<char32_t>(out[0] & 0x07) << 18) | (static_cast<char32_t>(out[1] & 0x3F) << 12) |
                        (static_cast<char32_t>(out[2] & 0x3F) << 6) | (out[3] & 0x3F);
    EXPECT_EQ(toml::impl::is_non_ascii_bare_key_character(to), toml::impl::is_non_ascii_bare_key_character(c))
        << std::hex << static_cast<unsigned>(c);
    EXPECT_FALSE(toml::impl::is_non_ascii_horizontal_whitespace(to)) << std::hex << static_cast<unsigned>(c);
    EXPECT_FALSE(toml::impl::is_non_ascii_vertical_whitespace(to)) << std::hex << static_cast<unsigned>(c);
  }
  // 1017 + 930 + 87 + 985 = 3019 characters; no range touches the skipped surrogates.
  EXPECT_EQ(moved, (0x499 - 0xA1 + 1) + (0x2FFF - 0x2C5E + 1) + (0x3057 - 0x3001 + 1) + (0xFEFE - 0xFB26 + 1));
  // A sequence cut off at the end of the text is returned unchanged.
  EXPECT_EQ(toml_safe_text("cut \xC3"), "cut \xC3");
  EXPECT_EQ(toml_safe_text("cut \xE3\x80"), "cut \xE3\x80");
}

}  // namespace
}  // namespace core::state::settings
