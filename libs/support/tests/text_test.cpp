/*
 * Runs tables of well-formed and ill-formed input through the UTF-8 check, the debug quoting and
 * the hex digit lookup, comparing each result with a literal.
 */
#include "support/text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace support {
namespace {

TEST(Utf8, ValidationTable) {
  struct Row { const char* name; std::string text; bool valid; };
  const Row rows[] = {
      {"empty", "", true},
      {"ascii", "plain", true},
      {"two, three and four bytes", "\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x98\x80", true},
      {"stray continuation", "\x80", false},
      {"overlong two-byte", "\xc0\xaf", false},
      {"overlong three-byte", "\xe0\x80\xaf", false},
      {"surrogate", "\xed\xa0\x80", false},
      {"above U+10FFFF", "\xf4\x90\x80\x80", false},
      {"truncated", "\xe6\x97", false},
      {"invalid lead", "\xff", false},
  };
  for (const auto& r : rows) EXPECT_EQ(is_valid_utf8(r.text), r.valid) << r.name;
}

TEST(QuoteDebug, EscapesLikeADebugString) {
  EXPECT_EQ(quote_debug("txt"), "\"txt\"");
  EXPECT_EQ(quote_debug("a \"b\"\\c\n\t"), "\"a \\\"b\\\"\\\\c\\n\\t\"");
  EXPECT_EQ(quote_debug(std::string("\x01\x7f", 2)), "\"\\u{1}\\u{7f}\"");
  // The explicit length keeps the nul byte: built from the bare literal, the string would be
  // empty.
  EXPECT_EQ(quote_debug(std::string("\0", 1)), "\"\\0\"");
}

TEST(HexDigit, ValuesOfTheSixteenDigitsInBothCases) {
  const std::string digits = "0123456789abcdef", upper = "ABCDEF";
  for (std::size_t i = 0; i < digits.size(); ++i)
    EXPECT_EQ(hex_digit_value(digits[i]), static_cast<int>(i)) << digits[i];
  for (std::size_t i = 0; i < upper.size(); ++i)
    EXPECT_EQ(hex_digit_value(upper[i]), static_cast<int>(10 + i)) << upper[i];
  // Includes the direct neighbours of the digit ranges: '/' and ':' around 0-9, '@' before 'A',
  // '`' before 'a', and both forms of G. The byte 0xff is a negative `char` where that type is
  // signed.
  for (char c : std::string("gG/:@`x \xff\0", 10)) EXPECT_EQ(hex_digit_value(c), -1) << int(c);
}

}  // namespace
}  // namespace support
