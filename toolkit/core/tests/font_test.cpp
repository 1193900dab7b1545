/*
 * Checks the embedded font and what is derived from it: the face's metrics, the refusal of bad
 * bytes, indices, sizes and scales, the rounding of metrics to whole units, and the order and
 * rescaling of a font list. The tests take their face from one shared loader, so the collection is
 * loaded once per process.
 */
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "toolkit/core/resources/font.hpp"

namespace toolkit::core::resources {
namespace {

const std::shared_ptr<const FontFace>& face() {
  static const std::shared_ptr<const FontFace> f = load_interface_face();
  return f;
}

TEST(FontFace, EmbeddedCollectionIsNotoSansCjk) {
  const auto data = embedded_interface_font();
  // Stops the test here if the data is too short, since the comparison below reads the first four
  // bytes.
  ASSERT_GE(data.size(), 12u);
  EXPECT_EQ(std::memcmp(data.data(), "ttcf", 4), 0);
  // Face 0 of the Debian collection: Noto Sans CJK JP Regular, 1000 units per em,
  // horizontal header ascender 1160, descender -288, line gap 0 (USE_TYPO_METRICS
  // clear). Read from the font's own tables.
  EXPECT_EQ(face()->units_per_em(), 1000);
  EXPECT_EQ(face()->ascender(), 1160);
  EXPECT_EQ(face()->descender(), -288);
  EXPECT_EQ(face()->line_gap(), 0);
}

TEST(FontFace, RefusesDamagedData) {
  struct Case {
    const char* name;
    std::vector<std::byte> data;
    unsigned index;
  };
  std::vector<std::byte> junk(64, std::byte{0x5A});
  // These bytes keep the valid tag but cut off the rest, so a check of the tag alone would let
  // them through.
  std::vector<std::byte> header(embedded_interface_font().begin(),
                                embedded_interface_font().begin() + 64);
  const Case cases[] = {
      {"empty", {}, 0},
      {"junk", junk, 0},
      {"truncated collection header", header, 0},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(FontFace::create(c.data, c.index).has_value()) << c.name;
  }
  // The data is whole here, so the refusal can come only from the face index.
  EXPECT_FALSE(FontFace::create(embedded_interface_font(), 4000).has_value());
}

TEST(FontSet, MetricsAtKnownSizes) {
  // Expected values: round(m × size / 256 / 1000 × 256) by hand for the face's
  // ascender 1160 and descender -288.
  struct Case {
    std::int32_t size;
    float logical_scale;
    std::int32_t ascent;
    std::int32_t line_height;
  };
  // Ascent and descent are rounded apart and then added: at 14 px 4157 + 1032 = 5189, while
  // rounding the sum 5189.63 would give 5190.
  const Case cases[] = {
      {3584, 0.014f, 4157, 5189},  // 14 px: 4157.44 and -1032.19
      {4096, 0.016f, 4751, 5931},  // 16 px: 4751.36 and -1179.65
      {3072, 0.012f, 3564, 4449},  // 12 px: 3563.52 and -884.74
      {1, 0.00000390625f, 1, 1},   // 1/256 px: 1.16 and -0.29
  };
  for (const Case& c : cases) {
    const FontSet f = FontSet::create(face(), c.size, 2.0f);
    EXPECT_FLOAT_EQ(f.logical_scale, c.logical_scale) << c.size;
    EXPECT_FLOAT_EQ(f.physical_scale, 2.0f * c.logical_scale) << c.size;
    EXPECT_EQ(f.ascent, c.ascent) << c.size;
    EXPECT_EQ(f.line_height, c.line_height) << c.size;
  }
}

TEST(FontSetDeathTest, RefusesBadSizesAndScales) {
  EXPECT_DEATH(FontSet::create(face(), 0, 1.0f), "font size must be positive");
  EXPECT_DEATH(FontSet::create(face(), -5, 1.0f), "font size must be positive");
  // Both arguments are bad; the expected text shows that the size is checked first.
  EXPECT_DEATH(FontSet::create(face(), 0, -1.0f), "font size must be positive");
  for (float s : {0.0f, -1.0f, INFINITY, NAN}) {
    EXPECT_DEATH(FontSet::create(face(), 256, s), "display scale must be finite and positive");
  }
  // Each argument is valid alone, but 2147483647 / 256 / 1000 is about 8389, and 8389 times 3.0e38
  // overflows a float to infinity.
  EXPECT_DEATH(FontSet::create(face(), 2147483647, 3.0e38f), "physical font scale must be finite");
}

TEST(FontSet, SubnormalScaleIsAccepted) {
  const FontSet f = FontSet::create(face(), 256, 1.0e-40f);
  EXPECT_GT(f.display_scale, 0.0f);
}

TEST(FontList, OrderAndRescale) {
  const std::uint8_t sizes[3] = {11, 13, 16};
  std::vector<FontSet> list = create_font_list(face(), sizes, 1.0f);
  ASSERT_EQ(list.size(), 3u);
  // The input 11, 13, 16 comes out as 13, 16, 11: the first size goes last.
  EXPECT_EQ(list[0].size, 13 * 256);
  EXPECT_EQ(list[1].size, 16 * 256);
  EXPECT_EQ(list[2].size, 11 * 256);
  EXPECT_EQ(list[0].face, list[2].face);

  // The result tells whether the scale changed; rescaling touches the physical scale and leaves
  // the sizes alone.
  EXPECT_FALSE(rescale_font_list(list, 1.0f));
  EXPECT_EQ(list[0].display_scale, 1.0f);
  EXPECT_TRUE(rescale_font_list(list, 1.5f));
  for (const FontSet& f : list) EXPECT_EQ(f.display_scale, 1.5f);
  EXPECT_EQ(list[1].size, 16 * 256);
  EXPECT_FLOAT_EQ(list[1].physical_scale, 1.5f * list[1].logical_scale);
}

}  // namespace
}  // namespace toolkit::core::resources
