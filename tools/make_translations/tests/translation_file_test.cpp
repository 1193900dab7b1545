/*
 * Checks both halves of the translation tool on strings in memory: parsing a table file into
 * entries or a line-numbered error, and writing entries out as C++ source. The source is searched
 * for exact fragments and their positions, so a change to its spacing or escapes shows up here.
 */
#include "tools/make_translations/translation_file.hpp"

#include <gtest/gtest.h>

namespace tools::make_translations {
namespace {

TEST(TranslationFile, ReadsEntriesSkippingCommentsAndBlankLines) {
  // The third line ends in "\r\n" and the last has no line end; neither may change the text that
  // is read.
  auto entries = parse_translation_file(
      "# a comment\n\nlayer.merge_down = Merge Down\r\n"
      "layer.resized = Layer resized to %{width}x%{height}\n"
      "quote = He said \"= x\" # not a comment\n"
      "ja.text = 画像をインポートしました");
  ASSERT_TRUE(entries) << entries.error().message;
  ASSERT_EQ(entries->size(), 4u);
  EXPECT_EQ((*entries)[0].key, "layer.merge_down");
  EXPECT_EQ((*entries)[0].text, "Merge Down");
  EXPECT_EQ((*entries)[0].line, 3u);
  EXPECT_EQ((*entries)[1].text, "Layer resized to %{width}x%{height}");
  EXPECT_EQ((*entries)[2].text, "He said \"= x\" # not a comment");
  EXPECT_EQ((*entries)[3].text, "画像をインポートしました");
}

TEST(TranslationFile, RefusedLines) {
  struct Row {
    const char* content;
    std::size_t line;
  };
  const Row rows[] = {
      {"a.b = x\nno separator\n", 2},
      {"a.b=x\n", 1},
      {"A.b = x\n", 1},
      {" a.b = x\n", 1},
      {"a-b = x\n", 1},
      {" = x\n", 1},
      {"a.b = \n", 1},
      {"a.b = x\n\na.b = y\n", 3},
      {"a.b = \xFF\n", 0},
  };
  for (const auto& r : rows) {
    auto entries = parse_translation_file(r.content);
    ASSERT_FALSE(entries) << r.content;
    EXPECT_EQ(entries.error().line, r.line) << r.content;
  }
}

TEST(TranslationFile, SourceListsLocalesInOrderAndKeysSorted) {
  std::vector<LocaleEntries> locales = {
      {"en", {{"b.key", "B", 1}, {"a.key", "A \"q\" \\ ?", 2}}},
      {"ja", {{"a.key", "\xE3\x81\x82", 1}}},
  };
  const std::string source = table_source("x/y.hpp", "x::table", locales);
  // "?" is byte 63, octal 077, and is escaped like a byte outside ASCII.
  const auto en_a = source.find("{\"en\", \"a.key\", \"A \\\"q\\\" \\\\ \\077\"}");
  const auto en_b = source.find("{\"en\", \"b.key\", \"B\"}");
  const auto ja_a = source.find("{\"ja\", \"a.key\", \"\\343\\201\\202\"}");
  ASSERT_NE(en_a, std::string::npos) << source;
  ASSERT_NE(en_b, std::string::npos) << source;
  ASSERT_NE(ja_a, std::string::npos) << source;
  EXPECT_LT(en_a, en_b);
  // en's "b.key" stays before ja's "a.key": keys are sorted within a locale, not across the table.
  EXPECT_LT(en_b, ja_a);
  EXPECT_NE(source.find("#include \"x/y.hpp\""), std::string::npos);
  EXPECT_NE(source.find("x::table() { return kEntries; }"), std::string::npos);
}

}  // namespace
}  // namespace tools::make_translations
