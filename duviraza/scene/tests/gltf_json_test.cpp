/*
 * Pins down the JSON parser beneath the glTF importer: the exact error text with its line and
 * column, the depth at which nesting is refused, how numbers keep their written form, and which
 * value wins when a key repeats. Texts go through bytes_of into parse_json, and the tests then
 * read either the error or the value tree through at, find and the as_ accessors. The tests share
 * no state, so their order does not matter.
 */
#include "duviraza/scene/format_gltf/json.hpp"

#include <gtest/gtest.h>

#include "gltf_fixture.hpp"

namespace duviraza::scene::gltf {
namespace {

using testing::bytes_of;

// Lines and columns count from 1. When the input runs out, the column is that of the last byte
// read, so "[1," fails at column 3 and empty text at column 0; otherwise it is the byte that broke
// the rule, as the U of "trUe" at column 3.
TEST(GltfJson, SyntaxErrorsCarryMessageAndPosition) {
  struct Row { const char* name; std::string text; const char* error; };
  const Row rows[] = {
      {"empty", "", "EOF while parsing a value at line 1 column 0"},
      {"open object", "{", "EOF while parsing an object at line 1 column 1"},
      {"open list", "[1,", "EOF while parsing a value at line 1 column 3"},
      {"open list after value", "[1", "EOF while parsing a list at line 1 column 2"},
      {"open string", "\"ab", "EOF while parsing a string at line 1 column 3"},
      {"missing comma", "[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"missing object comma", "{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"missing colon", "{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"bad literal", "tru", "EOF while parsing a value at line 1 column 3"},
      {"bad ident", "trUe", "expected ident at line 1 column 3"},
      {"bad value", "@", "expected value at line 1 column 1"},
      {"leading zero", "01", "invalid number at line 1 column 2"},
      {"out of range", "1e999", "number out of range at line 1 column 5"},
      {"trailing comma", "[1,]", "trailing comma at line 1 column 4"},
      {"trailing object comma", "{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"key not string", "{1:2}", "key must be a string at line 1 column 2"},
      {"invalid escape", "\"\\x\"", "invalid escape at line 1 column 3"},
      {"control character", "\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"lone surrogate", "\"\\ud800x\"", "lone leading surrogate in hex escape at line 1 column 8"},
      {"trailing characters", "{} x", "trailing characters at line 1 column 4"},
      {"second line", "{\n  \"a\": ?\n}", "expected value at line 2 column 8"},
      {"byte order mark", "\xef\xbb\xbf{}", "expected value at line 1 column 1"},
  };
  for (const auto& r : rows) {
    auto result = parse_json(bytes_of(r.text));
    ASSERT_FALSE(result.has_value()) << r.name;
    EXPECT_EQ(result.error().to_string(), r.error) << r.name;
  }
}

// The position is left out here because message holds the bare text; to_string is what adds line
// and column.
TEST(GltfJson, NestingLimitIs127Levels) {
  const std::string ok = std::string(127, '[') + std::string(127, ']');
  EXPECT_TRUE(parse_json(bytes_of(ok)).has_value());
  const std::string deep = std::string(128, '[') + std::string(128, ']');
  auto result = parse_json(bytes_of(deep));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message, "recursion limit exceeded");
}

// The spelling decides, not the value: 4.0 and 4e0 equal 4 yet have no unsigned form. The fifth
// number is 2^64 - 1, the largest that fits; one more has to yield nothing rather than wrap to 0.
TEST(GltfJson, NumbersKeepHowTheyWereWritten) {
  auto v = parse_json(bytes_of(
      "[4, 4.0, 4e0, -4, 18446744073709551615, 18446744073709551616, \"\\u00e9\\ud83d\\ude00\", {\"k\":1,\"k\":2}]"));
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->at(0)->as_unsigned(), 4u);
  EXPECT_FALSE(v->at(1)->as_unsigned());
  EXPECT_EQ(v->at(1)->as_double(), 4.0);
  EXPECT_FALSE(v->at(2)->as_unsigned());
  EXPECT_FALSE(v->at(3)->as_unsigned());
  EXPECT_EQ(v->at(3)->as_double(), -4.0);
  EXPECT_EQ(v->at(4)->as_unsigned(), UINT64_MAX);
  EXPECT_FALSE(v->at(5)->as_unsigned());
  // The surrogate pair d83d de00 joins into the single code point U+1F600, four bytes in UTF-8.
  EXPECT_EQ(*v->at(6)->as_string(), "\xc3\xa9\xf0\x9f\x98\x80");
  EXPECT_EQ(v->at(7)->find("k")->as_unsigned(), 2u);
  EXPECT_EQ(v->at(7)->find("missing"), nullptr);
  EXPECT_EQ(v->at(0)->find("k"), nullptr);  // lookups in non-objects find nothing
}

TEST(GltfJson, RepeatedKeysKeepTheLastValue) {
  struct Row { const char* name; std::size_t keys; };
  // Small objects are scanned, large ones indexed; both follow one rule.
  const Row rows[] = {{"small object", 3}, {"large object", 1000}};
  for (const auto& r : rows) {
    std::string text = "{";
    for (std::size_t i = 0; i < r.keys; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    // The repeats change type, number to string and number to list, so a stale first value could
    // not pass for the new one.
    text += "\"k1\":\"again\",\"k0\":[]}";
    auto v = parse_json(bytes_of(text));
    ASSERT_TRUE(v.has_value()) << r.name;
    EXPECT_EQ(*v->find("k1")->as_string(), "again") << r.name;
    EXPECT_TRUE(v->find("k0")->is_array()) << r.name;
    EXPECT_EQ(v->find("k2")->as_unsigned(), 2u) << r.name;
    // This is k2 in the small object and k999 in the large one.
    const std::string last = "k" + std::to_string(r.keys - 1);
    EXPECT_EQ(v->find(last)->as_unsigned(), r.keys - 1) << r.name;
  }
}

}  // namespace
}  // namespace duviraza::scene::gltf
