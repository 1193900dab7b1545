#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include "toolkit/core/resources/text_layout.hpp"

namespace toolkit::core::resources {
namespace {

const std::shared_ptr<const FontFace>& face() {
  static const std::shared_ptr<const FontFace> f = load_interface_face();
  return f;
}

// 14 px at display scale 1: 0.014 logical pixels per font unit.
FontSet font14() { return FontSet::create(face(), 14 * 256, 1.0f); }

// Advances read straight from the face's metrics table with FreeType, independent of
// the shaper: logical pixels at 14 px.
double advance14(char32_t c) {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    FT_Init_FreeType(&l);
    return l;
  }();
  static FT_Face f = [] {
    FT_Face ff = nullptr;
    const auto data = embedded_interface_font();
    FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte*>(data.data()),
                       static_cast<FT_Long>(data.size()), 0, &ff);
    return ff;
  }();
  FT_Fixed adv = 0;
  FT_Get_Advance(f, FT_Get_Char_Index(f, c), FT_LOAD_NO_SCALE, &adv);
  return static_cast<double>(adv) * 0.014;
}

std::vector<std::uint16_t> glyph_ids(const TextLine& line) {
  std::vector<std::uint16_t> out;
  for (const LayoutGlyph& g : line.glyphs) out.push_back(g.glyph);
  return out;
}

const TextCluster* cluster_at(const TextLine& line, std::uint64_t start) {
  for (const TextCluster& c : line.clusters) {
    if (c.start == start) return &c;
  }
  return nullptr;
}

TEST(TextLayout, ParagraphsAndLineRanges) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    std::vector<std::size_t> glyphs;
  };
  const Case cases[] = {
      {"empty", "", {{0, 0}}, {0}},
      {"letter and line feed", "a\n", {{0, 1}, {2, 2}}, {1, 0}},
      {"carriage return before line feed", "a\r\nb", {{0, 1}, {3, 4}}, {1, 1}},
      {"two feeds", "\n\n", {{0, 0}, {1, 1}, {2, 2}}, {0, 0, 0}},
      {"tab draws nothing", "a\tb", {{0, 3}}, {2}},
      {"lone carriage return", "\r", {{0, 0}}, {0}},
  };
  const FontSet font = font14();
  for (const Case& c : cases) {
    const TextLayout layout = layout_text(font, c.text, false, 0);
    ASSERT_EQ(layout.lines.size(), c.ranges.size()) << c.name;
    std::uint64_t first = 0;
    for (std::size_t i = 0; i < c.ranges.size(); ++i) {
      const TextLine& line = layout.lines[i];
      EXPECT_EQ(line.start, c.ranges[i].first) << c.name << " line " << i;
      EXPECT_EQ(line.end, c.ranges[i].second) << c.name << " line " << i;
      EXPECT_EQ(line.glyphs.size(), c.glyphs[i]) << c.name << " line " << i;
      EXPECT_EQ(line.first_glyph, first) << c.name << " line " << i;
      EXPECT_DOUBLE_EQ(line.baseline, i * 5189 / 256.0 + 4157 / 256.0) << c.name;
      first += line.glyphs.size();
    }
    EXPECT_EQ(layout.glyph_count, first) << c.name;
    EXPECT_DOUBLE_EQ(layout.height, c.ranges.size() * 5189 / 256.0) << c.name;
  }
}

TEST(TextLayout, EmptyTextHasOneEmptyLine) {
  const TextLayout layout = layout_text(font14(), "", true, 100);
  ASSERT_EQ(layout.lines.size(), 1u);
  EXPECT_TRUE(layout.lines[0].clusters.empty());
  EXPECT_EQ(layout.width, 0);
  EXPECT_EQ(layout.min_glyph_y, 0);
  EXPECT_EQ(layout.max_glyph_y, 0);
}

TEST(TextLayout, TabHasNoClusterAndNoWidth) {
  const TextLayout layout = layout_text(font14(), "a\tb", false, 0);
  const TextLine& line = layout.lines[0];
  ASSERT_EQ(line.clusters.size(), 2u);
  EXPECT_EQ(line.clusters[0].start, 0u);
  EXPECT_EQ(line.clusters[0].end, 2u);  // the tab belongs to the end of 'a'
  EXPECT_EQ(line.clusters[1].start, 2u);
  EXPECT_NEAR(line.width, advance14('a') + advance14('b'), 0.3);
}

TEST(TextLayout, IdeographsAdvanceOneEm) {
  // CJK ideographs are full width: 1000 units, 14 px each at 14 px.
  const TextLayout layout = layout_text(font14(), "日本語", false, 0);
  const TextLine& line = layout.lines[0];
  ASSERT_EQ(line.clusters.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(line.clusters[i].start, 3 * i);
    EXPECT_EQ(line.clusters[i].end, 3 * i + 3);
    EXPECT_NEAR(line.clusters[i].x, 14.0 * i, 1e-4);
    EXPECT_NEAR(line.clusters[i].width, 14.0, 1e-4);
    EXPECT_FALSE(line.clusters[i].rtl);
  }
  EXPECT_EQ(glyph_ids(line), (std::vector<std::uint16_t>{face()->glyph_for(U'日'),
                                                          face()->glyph_for(U'本'),
                                                          face()->glyph_for(U'語')}));
  EXPECT_NEAR(layout.width, 42.0, 1e-4);
}

TEST(TextLayout, RightToLeftOverrideReversesGlyphs) {
  // U+202E RIGHT-TO-LEFT OVERRIDE: "abc" shows as "cba".
  const TextLayout layout = layout_text(font14(), "\u202E" "abc", false, 0);
  const TextLine& line = layout.lines[0];
  std::vector<std::uint16_t> letters;
  for (std::uint16_t g : glyph_ids(line)) {
    if (g == face()->glyph_for('a') || g == face()->glyph_for('b') || g == face()->glyph_for('c')) {
      letters.push_back(g);
    }
  }
  EXPECT_EQ(letters, (std::vector<std::uint16_t>{face()->glyph_for('c'), face()->glyph_for('b'),
                                                 face()->glyph_for('a')}));
  const TextCluster* a = cluster_at(line, 3);
  const TextCluster* c = cluster_at(line, 5);
  ASSERT_TRUE(a && c);
  EXPECT_TRUE(a->rtl);
  EXPECT_GT(a->x, c->x);  // the logically first letter is drawn rightmost
}

TEST(TextLayout, MixedDirectionInLeftToRightParagraph) {
  // "ab אבג cd": the Hebrew run is reversed in place; the face has no Hebrew, so
  // those letters are glyph 0 at the face's missing-glyph advance.
  const std::string text = "ab \u05D0\u05D1\u05D2 cd";
  ASSERT_EQ(face()->glyph_for(U'\u05D0'), 0);
  const TextLayout layout = layout_text(font14(), text, false, 0);
  ASSERT_EQ(layout.lines.size(), 1u);
  const TextLine& line = layout.lines[0];
  const std::uint16_t a = face()->glyph_for('a'), b = face()->glyph_for('b'),
                      sp = face()->glyph_for(' '), c = face()->glyph_for('c'),
                      d = face()->glyph_for('d');
  EXPECT_EQ(glyph_ids(line), (std::vector<std::uint16_t>{a, b, sp, 0, 0, 0, sp, c, d}));
  // Clusters in logical order; Hebrew letters at bytes 3, 5, 7 right to left.
  ASSERT_EQ(line.clusters.size(), 9u);
  for (std::size_t i = 1; i < line.clusters.size(); ++i) {
    EXPECT_LT(line.clusters[i - 1].start, line.clusters[i].start);
  }
  const TextCluster* alef = cluster_at(line, 3);
  const TextCluster* bet = cluster_at(line, 5);
  const TextCluster* gimel = cluster_at(line, 7);
  ASSERT_TRUE(alef && bet && gimel);
  EXPECT_TRUE(alef->rtl);
  EXPECT_EQ(alef->end, 5u);
  EXPECT_EQ(gimel->end, 9u);
  EXPECT_GT(alef->x, bet->x);
  EXPECT_GT(bet->x, gimel->x);
  // Caret positions: the Hebrew run starts after "ab " and "cd" after the run.
  const double prefix = advance14('a') + advance14('b') + advance14(' ');
  EXPECT_NEAR(gimel->x, prefix, 0.3);
  EXPECT_NEAR(cluster_at(line, 10)->x, prefix + 3 * gimel->width + advance14(' '), 0.3);
  EXPECT_FALSE(cluster_at(line, 10)->rtl);
}

TEST(TextLayout, NumbersAfterRightToLeftJoinItsRun) {
  // "ab אבג 12": European digits after a right-to-left letter (and the space between)
  // resolve into the right-to-left run, which shows as "12 גבא".
  const TextLayout layout = layout_text(font14(), "ab \u05D0\u05D1\u05D2 12", false, 0);
  const std::uint16_t a = face()->glyph_for('a'), b = face()->glyph_for('b'),
                      sp = face()->glyph_for(' '), one = face()->glyph_for('1'),
                      two = face()->glyph_for('2');
  EXPECT_EQ(glyph_ids(layout.lines[0]),
            (std::vector<std::uint16_t>{a, b, sp, one, two, sp, 0, 0, 0}));
}

TEST(TextLayout, RightToLeftParagraphPutsFirstWordRight) {
  // "אב 12 גד" in a right-to-left paragraph shows as "דג 12 בא": the digits keep
  // their own order.
  const std::string text = "\u05D0\u05D1 12 \u05D2\u05D3";
  const TextLayout layout = layout_text(font14(), text, false, 0);
  const TextLine& line = layout.lines[0];
  const std::uint16_t sp = face()->glyph_for(' '), one = face()->glyph_for('1'),
                      two = face()->glyph_for('2');
  EXPECT_EQ(glyph_ids(line), (std::vector<std::uint16_t>{0, 0, sp, one, two, sp, 0, 0}));
  EXPECT_GT(cluster_at(line, 0)->x, cluster_at(line, 2)->x);
  EXPECT_GT(cluster_at(line, 2)->x, cluster_at(line, 5)->x);  // "12" left of "אב"
  EXPECT_GT(cluster_at(line, 5)->x, cluster_at(line, 10)->x);  // "גד" leftmost
  EXPECT_LT(cluster_at(line, 5)->x, cluster_at(line, 6)->x);  // '1' before '2'
}

TEST(TextLayout, CombiningMarkStaysWithItsBase) {
  const TextLayout layout = layout_text(font14(), "e\u0301x", false, 0);
  const TextLine& line = layout.lines[0];
  ASSERT_EQ(line.clusters.size(), 2u);
  EXPECT_EQ(line.clusters[0].start, 0u);
  EXPECT_EQ(line.clusters[0].end, 3u);
  EXPECT_EQ(line.clusters[1].start, 3u);
}

TEST(TextLayout, WrappedParagraphs) {
  struct Case {
    const char* name;
    std::string text;
    double max_width;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    std::vector<std::size_t> glyphs;
  };
  const double abc = advance14('a') + advance14('b') + advance14('c');
  const Case cases[] = {
      // The first word and the space fit, the second word does not: the space is
      // consumed by the first line.
      {"two words", "abc def", abc + advance14(' ') + 0.5 * advance14('d'), {{0, 4}, {4, 7}},
       {3, 3}},
      {"fits", "abc def", 1000.0, {{0, 7}}, {7}},
      // Ideographs break between any two; four fit in 57 px.
      {"ideographs", "日本語日本語日本語", 57.0, {{0, 12}, {12, 24}, {24, 27}}, {4, 4, 1}},
      // Zero width: one cluster per line, spaces consumed after it.
      {"zero width", "ab cd", 0.0, {{0, 1}, {1, 3}, {3, 4}, {4, 5}}, {1, 1, 1, 1}},
      {"negative width", "ab cd", -5.0, {{0, 1}, {1, 3}, {3, 4}, {4, 5}}, {1, 1, 1, 1}},
      {"NaN width", "ab", NAN, {{0, 1}, {1, 2}}, {1, 1}},
      // A word without break opportunities is cut at the last cluster that fits.
      {"long word", "日本語日本語", 30.0, {{0, 6}, {6, 12}, {12, 18}}, {2, 2, 2}},
      // A single cluster wider than the width stays alone on its line.
      {"wide cluster", "日本", 5.0, {{0, 3}, {3, 6}}, {1, 1}},
      {"second paragraph", "x\n日本語日本語", 30.0, {{0, 1}, {2, 8}, {8, 14}, {14, 20}},
       {1, 2, 2, 2}},
  };
  const FontSet font = font14();
  for (const Case& c : cases) {
    const TextLayout layout = layout_text(font, c.text, true, c.max_width);
    ASSERT_EQ(layout.lines.size(), c.ranges.size()) << c.name;
    for (std::size_t i = 0; i < c.ranges.size(); ++i) {
      EXPECT_EQ(layout.lines[i].start, c.ranges[i].first) << c.name << " line " << i;
      EXPECT_EQ(layout.lines[i].end, c.ranges[i].second) << c.name << " line " << i;
      EXPECT_EQ(layout.lines[i].glyphs.size(), c.glyphs[i]) << c.name << " line " << i;
    }
  }
  const TextLayout two = layout_text(font, "abc def", true, abc + advance14(' ') + 1.0);
  EXPECT_NEAR(two.lines[0].width, abc, 0.3);  // the consumed space adds no width
}

TEST(TextLayout, WrappedMixedDirectionKeepsVisualOrderPerLine) {
  // Two Hebrew words in a left-to-right paragraph wrapped one per line: each line's
  // glyphs are its own word, reversed.
  const std::string text = "\u05D0\u05D1 \u05D2\u05D3";
  const TextLayout whole = layout_text(font14(), text, false, 0);
  const double word = whole.lines[0].clusters[0].width * 2;
  const TextLayout layout = layout_text(font14(), text, true, word + 1.0);
  ASSERT_EQ(layout.lines.size(), 2u);
  EXPECT_EQ(layout.lines[0].start, 0u);
  EXPECT_EQ(layout.lines[0].end, 5u);
  EXPECT_EQ(layout.lines[1].start, 5u);
  EXPECT_EQ(layout.lines[1].end, 9u);
  const TextLine& second = layout.lines[1];
  ASSERT_EQ(second.clusters.size(), 2u);
  EXPECT_GT(second.clusters[0].x, second.clusters[1].x);
  EXPECT_NEAR(second.clusters[1].x, 0.0, 1e-9);
  EXPECT_EQ(layout.lines[1].first_glyph, 2u);
}

TEST(TextLayout, WrappedRightToLeftParagraph) {
  // "אב cd גד" in a right-to-left paragraph, one word per line at 30 px (each
  // Hebrew letter is the 14 px missing glyph).
  const std::string text = "\u05D0\u05D1 cd \u05D2\u05D3";
  const TextLayout layout = layout_text(font14(), text, true, 30.0);
  ASSERT_EQ(layout.lines.size(), 3u);
  const std::pair<std::uint64_t, std::uint64_t> ranges[] = {{0, 5}, {5, 8}, {8, 12}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(layout.lines[i].start, ranges[i].first) << i;
    EXPECT_EQ(layout.lines[i].end, ranges[i].second) << i;
  }
  EXPECT_EQ(glyph_ids(layout.lines[1]),
            (std::vector<std::uint16_t>{face()->glyph_for('c'), face()->glyph_for('d')}));
  EXPECT_FALSE(layout.lines[1].clusters[0].rtl);
  const TextLine& last = layout.lines[2];
  ASSERT_EQ(last.clusters.size(), 2u);
  EXPECT_TRUE(last.clusters[0].rtl);
  EXPECT_NEAR(last.clusters[0].x, 14.0, 1e-4);  // the logically first letter, right
  EXPECT_NEAR(last.clusters[1].x, 0.0, 1e-4);
  EXPECT_NEAR(last.width, 28.0, 1e-4);
  EXPECT_EQ(last.first_glyph, 4u);
}

TEST(TextLayout, InvalidUtf8LaysOut) {
  const std::string bad = std::string("a\xFF\xC3") + "b\xE6\x97";
  const TextLayout layout = layout_text(font14(), bad, true, 3.0);
  std::uint64_t covered = 0;
  for (const TextLine& line : layout.lines) {
    EXPECT_EQ(line.start, covered);
    covered = line.end;
  }
  EXPECT_EQ(covered, bad.size());
}

}  // namespace
}  // namespace toolkit::core::resources
