#include "support/text.hpp"

#include <gtest/gtest.h>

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
  EXPECT_EQ(quote_debug(std::string("\0", 1)), "\"\\0\"");
}

}  // namespace
}  // namespace support
