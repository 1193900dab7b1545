/*
 * Table test for grapheme_boundaries: each text goes in once, and the byte offsets that come back,
 * from 0 to the text's length, must match the row.
 */
#include "toolkit/core/resources/graphemes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace toolkit::core::resources {
namespace {

TEST(Graphemes, BoundariesFollowExtendedGraphemeClusters) {
  struct Row {
    const char* name;
    std::string text;
    std::vector<std::size_t> expected;
  };
  // Offsets count bytes, not characters: "e" takes one byte and the combining acute two, so the
  // first boundary after 0 is 3. Empty text gives a single 0, because its start and end coincide.
  const Row rows[] = {
      {"empty", "", {0}},
      {"ascii letters", "ab", {0, 1, 2}},
      {"e with a combining acute is one grapheme", "e\xCC\x81x", {0, 3, 4}},
      {"carriage return and line feed stay together", "a\r\nb", {0, 1, 3, 4}},
      {"a tab is a grapheme of its own", "a\tb", {0, 1, 2, 3}},
      // man + ZWJ + woman + ZWJ + girl: one emoji sequence of 18 bytes.
      {"emoji zero-width-joiner sequence",
       "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7",
       {0, 18}},
      {"regional indicator pair (a flag)", "\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5", {0, 8}},
      {"hangul syllable from jamo", "\xE1\x84\x80\xE1\x85\xA1", {0, 6}},
      {"ill-formed bytes are characters of their own", "a\xFF\x80z", {0, 1, 2, 3, 4}},
      {"a sequence cut off by the end stays whole", "a\xE3\x81", {0, 1, 3}},
  };
  for (const Row& r : rows) EXPECT_EQ(grapheme_boundaries(r.text), r.expected) << r.name;
}

}  // namespace
}  // namespace toolkit::core::resources
