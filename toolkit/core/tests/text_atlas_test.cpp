/*
 * Tests the glyph atlas from packing to upload. Rectangles are placed on shelves in a texture that
 * grows by doubling up to a side limit, and glyphs that do not fit are shown as a box. Changed
 * areas are collected as dirty rectangles and copied out with rows padded to 256 bytes. Coverage
 * is checked twice: on small polygons with known areas, and on real glyphs against FreeType's
 * renderer.
 */
#include <cmath>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include "toolkit/core/resources/glyph_rasterizer.hpp"
#include "toolkit/core/resources/text_atlas.hpp"

namespace toolkit::core::resources {
namespace {

using Pos = std::pair<std::uint16_t, std::uint16_t>;

// The face is loaded on first use and then shared by the tests in this process.
const std::shared_ptr<const FontFace>& face() {
  static const std::shared_ptr<const FontFace> f = load_interface_face();
  return f;
}

// The row stride is the current width, so a position has to be looked up afresh after the atlas
// has grown.
std::uint8_t texel(const TextAtlas& a, std::uint32_t x, std::uint32_t y) {
  return a.pixels()[std::size_t{y} * a.width() + x];
}

TEST(TextAtlas, StartsWithTheMissingGlyphBox) {
  TextAtlas atlas;
  EXPECT_EQ(atlas.width(), 256u);
  EXPECT_EQ(atlas.height(), 256u);
  EXPECT_EQ(atlas.max_side(), 2048u);
  EXPECT_EQ(atlas.missing_glyph(), (GlyphEntry{1, 0, 0, 8, 12, 0, -12}));
  // Looks one row and one column past the 8 by 12 box, so that ink spilling over its edge is
  // noticed as well.
  for (std::uint32_t y = 0; y < 13; ++y) {
    for (std::uint32_t x = 0; x < 9; ++x) {
      const bool edge = x < 8 && y < 12 && (y == 0 || y == 11 || x == 0 || x == 7);
      EXPECT_EQ(texel(atlas, x, y), edge ? 255 : 0) << x << "," << y;
    }
  }
}

TEST(TextAtlas, ShelfPacking) {
  struct Step {
    const char* name;
    std::uint32_t w, h;
    Pos expected;
  };
  // Right after start-up the box holds a 12-high shelf at y 0.
  const Step steps[] = {
      {"same height next to the box", 5, 11, {8, 0}},
      {"within a quarter of the nominal height", 7, 9, {13, 0}},
      {"four away opens a shelf", 7, 15, {0, 12}},
      {"taller glyph extends the last shelf", 6, 18, {7, 12}},
      {"best fit prefers the exact shelf", 4, 12, {20, 0}},
  };
  TextAtlas atlas;
  // The steps build on each other, since each place depends on the shelves left by the earlier
  // ones. On the first shelf the box ends at 8, then 8 + 5 = 13 and 13 + 7 = 20, which is where
  // the last step lands.
  for (const Step& s : steps) {
    const auto pos = atlas.allocate(s.w, s.h);
    ASSERT_TRUE(pos) << s.name;
    EXPECT_EQ(*pos, s.expected) << s.name;
  }
  ASSERT_EQ(atlas.shelves().size(), 2u);
  EXPECT_EQ(atlas.shelves()[1].height, 18u);
  // Extending the shelf to 18 leaves its nominal height as it was when the shelf was opened.
  EXPECT_EQ(atlas.shelves()[1].nominal_height, 16u);
}

TEST(TextAtlas, GrowsByDoublingAndKeepsPixels) {
  TextAtlas atlas;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes{{256, 256}};
  // Allocates until the atlas refuses, which happens once it is full at its default limit of 2048
  // on both sides. A size is noted when it differs from the last one.
  while (atlas.allocate(200, 200)) {
    if (sizes.back() != std::pair{atlas.width(), atlas.height()}) {
      sizes.emplace_back(atlas.width(), atlas.height());
    }
  }
  // A square atlas doubles its width first, and the height then catches up.
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> expected{
      {256, 256}, {512, 256}, {512, 512}, {1024, 512}, {1024, 1024}, {2048, 1024}, {2048, 2048}};
  EXPECT_EQ(sizes, expected);
  // The box survived every change of row stride.
  EXPECT_EQ(texel(atlas, 7, 5), 255);
  // The bottom edge must still be set and the inside and the outside of the box still empty; a
  // copy made with the old stride would have moved these texels.
  EXPECT_EQ(texel(atlas, 3, 11), 255);
  EXPECT_EQ(texel(atlas, 3, 5), 0);
  EXPECT_EQ(texel(atlas, 8, 0), 0);
}

TEST(TextAtlas, RefusesRectanglesBeyondTheLimits) {
  TextAtlas atlas;
  EXPECT_FALSE(atlas.allocate(32768, 1));
  EXPECT_FALSE(atlas.allocate(1, 40000));
  // One texel beyond the default side of 2048 is refused, while exactly 2048 fits and makes the
  // atlas grow to that width.
  EXPECT_FALSE(atlas.allocate(2049, 4));
  EXPECT_TRUE(atlas.allocate(2048, 4));
  EXPECT_EQ(atlas.width(), 2048u);
}

TEST(TextAtlas, AppliesDeviceLimits) {
  struct Case {
    const char* name;
    std::uint32_t max_dim;
    std::uint64_t max_buffer;
    std::uint32_t side;
  };
  // The side follows the tighter of the two limits. 16 MiB is 4096 squared, so it wins over 16384;
  // one million bytes allow a side of 1000, which goes down to 768, a multiple of 256.
  const Case cases[] = {
      {"16 MiB buffer", 16384, 16ull << 20, 4096},
      {"1 GiB buffer is capped", 65536, 1ull << 30, 32768},
      {"texture limit", 8192, 1ull << 30, 8192},
      {"odd limit rounds to even", 4097, 1ull << 30, 4096},
      {"buffer rounds down to 256", 16384, 1000ull * 1000, 768},
  };
  for (const Case& c : cases) {
    TextAtlas atlas;
    EXPECT_FALSE(atlas.limits_applied());
    atlas.apply_limits(c.max_dim, c.max_buffer);
    EXPECT_EQ(atlas.max_side(), c.side) << c.name;
    EXPECT_TRUE(atlas.limits_applied());
    // Applying the same limits a second time must change nothing.
    atlas.apply_limits(c.max_dim, c.max_buffer);
    EXPECT_EQ(atlas.max_side(), c.side) << c.name;
  }
}

TEST(TextAtlasDeathTest, LimitsBelowTheAtlasSize) {
  TextAtlas atlas;
  // A width of 300 grows the atlas to 512, more than the limit of 256 applied next.
  ASSERT_TRUE(atlas.allocate(300, 8));
  EXPECT_DEATH(atlas.apply_limits(256, 1ull << 30),
               "replacement GPU limits cannot accommodate the existing text atlas");
  EXPECT_DEATH(atlas.upload_rect(0, 0, 0, 4), "atlas upload rectangle is nonempty");
}

TEST(TextAtlas, RaisedLimitsRetryGlyphsThatFellBackToTheBox) {
  TextAtlas atlas;
  const std::uint16_t g = face()->glyph_for(U'日');
  // At 3 device pixels per unit the ideograph is some 2600 px: beyond 2048.
  const GlyphEntry big = atlas.glyph(face(), g, 0, 3.0f);
  EXPECT_EQ(big, atlas.missing_glyph());
  // Raising the limit must also drop the remembered fallback; otherwise the next lookup would
  // return the box from the cache.
  atlas.apply_limits(8192, 1ull << 30);
  const GlyphEntry again = atlas.glyph(face(), g, 0, 3.0f);
  EXPECT_NE(again, atlas.missing_glyph());
  // A side above 2048 confirms that the glyph could not have fitted under the first limit.
  EXPECT_GT(std::max(again.width, again.height), 2048);
}

// The dirty ranges the frame takes for upload, and the padded copies made of
// them: the copy of every atlas upload.
TEST(TextAtlas, UploadsPaddedDirtyRanges) {
  TextAtlas atlas;
  ASSERT_TRUE(atlas.allocate(300, 12));  // next to the box: shelf 0 dirty over [0, 308)
  ASSERT_EQ(atlas.width(), 512u);
  ASSERT_TRUE(atlas.allocate(10, 30));  // new shelf at y 12
  const std::vector<AtlasRect> pending = atlas.take_pending();
  // Two shelves give two rectangles, each covering the used part of its shelf. The first also
  // contains the box.
  EXPECT_EQ(pending, (std::vector<AtlasRect>{{0, 0, 308, 12}, {0, 12, 10, 30}}));
  EXPECT_TRUE(atlas.pending().empty());
  EXPECT_TRUE(atlas.take_pending().empty()) << "taken ranges count as uploaded";
  ASSERT_EQ(pending.size(), 2u);
  const AtlasImageView image{atlas.width(), atlas.height(), atlas.pixels()};
  const AtlasUpload first = stage_atlas_rect(image, pending[0]);
  // 308 bytes per row are padded up to the next multiple of 256.
  EXPECT_EQ(first.bytes_per_row, 512u);
  EXPECT_EQ(first.bytes.size(), 512u * 12);
  EXPECT_EQ(first.bytes[0], 255);        // box corner
  EXPECT_EQ(first.bytes[512 + 7], 255);  // box right edge, second row
  EXPECT_EQ(first.bytes[512 + 8], 0);    // right of the box
  EXPECT_EQ(stage_atlas_rect(image, pending[1]).bytes_per_row, 256u);
  // The atlas's own copy of a rectangle is the same copy.
  EXPECT_EQ(atlas.upload_rect(0, 0, 308, 12).bytes, first.bytes);

  ASSERT_TRUE(atlas.allocate(5, 12));
  // Once the earlier ranges have been taken, a new rectangle on the same shelf marks just its own
  // area.
  EXPECT_EQ(atlas.take_pending(), (std::vector<AtlasRect>{{308, 0, 5, 12}}));
}

TEST(AtlasUpload, RowsArePaddedTo256BytesAndKeepTheirTexels) {
  // A 300 x 300 image whose texel (x, y) holds (x + 3y) mod 251.
  std::vector<std::uint8_t> texels(300 * 300);
  // Neighbouring texels differ by 1 across and 3 down, modulo 251, so a copy that is off by a
  // column or a row gives wrong values.
  for (std::uint32_t y = 0; y < 300; ++y)
    for (std::uint32_t x = 0; x < 300; ++x) texels[y * 300 + x] = static_cast<std::uint8_t>((x + 3 * y) % 251);
  const AtlasImageView image{300, 300, texels};
  struct Case {
    AtlasRect rect;
    std::uint32_t bytes_per_row;
    std::size_t size;
  };
  // 24 rows of 256 bytes make 6144. A width of exactly 256 gets no extra padding, and the single
  // texel in the far corner still takes a full row.
  const Case cases[] = {
      {{0, 0, 24, 24}, 256, 6144},
      {{0, 0, 300, 300}, 512, 512u * 300},
      {{10, 20, 256, 1}, 256, 256},
      {{299, 299, 1, 1}, 256, 256},
  };
  for (const Case& c : cases) {
    const AtlasUpload up = stage_atlas_rect(image, c.rect);
    EXPECT_EQ(up.bytes_per_row, c.bytes_per_row) << c.rect.width << "x" << c.rect.height;
    ASSERT_EQ(up.bytes.size(), c.size) << c.rect.width << "x" << c.rect.height;
    for (std::uint32_t r = 0; r < c.rect.height; ++r)
      for (std::uint32_t i = 0; i < up.bytes_per_row; ++i) {
        const std::uint32_t x = c.rect.x + i, y = c.rect.y + r;
        // Bytes past the rectangle's width must be zero, not texels of the image to its right.
        const std::uint8_t want = i < c.rect.width ? static_cast<std::uint8_t>((x + 3 * y) % 251) : 0;
        ASSERT_EQ(up.bytes[r * up.bytes_per_row + i], want) << "row " << r << ", byte " << i;
      }
  }
}

TEST(AtlasUploadDeathTest, RectanglesOutsideTheImage) {
  const std::vector<std::uint8_t> texels(16, 0);
  const AtlasImageView image{4, 4, texels};
  EXPECT_DEATH(stage_atlas_rect(image, {0, 0, 4, 0}), "atlas upload rectangle is nonempty");
  // 1 + 4 passes the width of 4, and in the next case 3 + 2 passes the height of 4.
  EXPECT_DEATH(stage_atlas_rect(image, {1, 0, 4, 1}), "atlas upload rectangle lies inside the atlas");
  EXPECT_DEATH(stage_atlas_rect(image, {0, 3, 1, 2}), "atlas upload rectangle lies inside the atlas");
  // The image claims 4 * 5 = 20 texels but has 16, so even a rectangle in its first corner is
  // rejected.
  EXPECT_DEATH(stage_atlas_rect({4, 5, texels}, {0, 0, 1, 1}), "atlas upload rectangle lies inside the atlas");
}

// ---- coverage --------------------------------------------------------------

std::vector<std::uint8_t> raster(std::uint32_t w, std::uint32_t h,
                                 const std::vector<std::pair<float, float>>& poly) {
  CoverageAccumulator acc(w, h);
  // The polygon must have at least one point. close adds the edge back to it, so the cases do not
  // repeat their first point.
  acc.move_to(poly[0].first, poly[0].second);
  for (std::size_t i = 1; i < poly.size(); ++i) acc.line_to(poly[i].first, poly[i].second);
  acc.close();
  std::vector<std::uint8_t> out(std::size_t{w} * h, 0);
  acc.write_texels(out, w);
  return out;
}

TEST(CoverageAccumulator, KnownAreas) {
  // Texel = trunc(coverage^0.6993007 × 255): full 255, half 157, quarter 96.
  struct Case {
    const char* name;
    std::uint32_t w, h;
    std::vector<std::pair<float, float>> poly;
    std::vector<std::uint8_t> expected;
  };
  // Winding direction must not matter, so the reversed square is full as well. The half pixel case
  // runs from 0.5 to 1.5 and covers half of both texels. A contour whose points coincide encloses
  // nothing and leaves the texels at zero.
  const Case cases[] = {
      {"full square", 2, 2, {{0, 0}, {2, 0}, {2, 2}, {0, 2}}, {255, 255, 255, 255}},
      {"reversed winding", 2, 1, {{0, 0}, {0, 1}, {2, 1}, {2, 0}}, {255, 255}},
      {"half pixels", 2, 1, {{0.5f, 0}, {1.5f, 0}, {1.5f, 1}, {0.5f, 1}}, {157, 157}},
      {"triangle half", 1, 1, {{0, 0}, {1, 0}, {0, 1}}, {157}},
      {"quarter", 2, 2, {{0.5f, 0.5f}, {1, 0.5f}, {1, 1}, {0.5f, 1}}, {96, 0, 0, 0}},
      {"empty", 2, 2, {{0, 0}, {0, 0}, {0, 0}}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(raster(c.w, c.h, c.poly), c.expected) << c.name;
  }
}

// FreeType's own anti-aliased renderer is the independent reference for a real glyph.
// It renders at four times the size, and each texel averages its 4 × 4 block of area
// coverage, so FreeType's own curve flattening error shrinks fourfold.
std::vector<std::uint8_t> freetype_coverage(std::uint16_t glyph, float s, float shift, int x0,
                                            int y0, int w, int h) {
  constexpr int k = 4;
  FT_Library lib = nullptr;
  FT_Init_FreeType(&lib);
  FT_Face f = nullptr;
  const auto data = embedded_interface_font();
  FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte*>(data.data()),
                     static_cast<FT_Long>(data.size()), 0, &f);
  // Loads the outline in font units without hinting, so that scaling and shifting happen here.
  FT_Load_Glyph(f, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING);
  FT_Outline& o = f->glyph->outline;
  for (int i = 0; i < o.n_points; ++i) {
    // FreeType outlines use 64 units per pixel, and k enlarges the picture. Subtracting x0 puts
    // the glyph's left edge at column 0.
    o.points[i].x = std::lround((o.points[i].x * s + shift - x0) * 64.0 * k);
    // Outline y runs upwards, so adding h + y0 brings the bottom of the glyph's box to 0. With y0
    // = -10 and h = 12 the baseline lies 2 pixels above the bottom.
    o.points[i].y = std::lround((o.points[i].y * s + h + y0) * 64.0 * k);
  }
  std::vector<std::uint8_t> big(static_cast<std::size_t>(w * k) * h * k, 0);
  FT_Bitmap bm{};
  bm.rows = static_cast<unsigned>(h * k);
  bm.width = static_cast<unsigned>(w * k);
  // A positive pitch stores the top row first, the same order as the atlas.
  bm.pitch = w * k;
  bm.buffer = big.data();
  bm.num_grays = 256;
  bm.pixel_mode = FT_PIXEL_MODE_GRAY;
  FT_Outline_Get_Bitmap(lib, &o, &bm);
  // The outline belongs to the face, so both are released after drawing, the face before the
  // library.
  FT_Done_Face(f);
  FT_Done_FreeType(lib);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h, 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int sum = 0;
      for (int j = 0; j < k; ++j) {
        for (int i = 0; i < k; ++i) sum += big[static_cast<std::size_t>(y * k + j) * w * k + x * k + i];
      }
      // The block's sum reaches at most 255 * 16, so this is a share between 0 and 1.
      const float cov = sum / (255.0f * k * k);
      out[static_cast<std::size_t>(y) * w + x] =
          sum == 0 ? 0 : static_cast<std::uint8_t>(std::pow(cov, kCoverageExponent) * 255.0f);
    }
  }
  return out;
}

TEST(TextAtlas, GlyphCoverageMatchesAnIndependentRasteriser) {
  struct Case {
    char32_t ch;
    float scale;
    std::uint8_t phase;
  };
  const Case cases[] = {{U'a', 0.016f, 0}, {U'g', 0.016f, 2}, {U'語', 0.014f, 1},
                        {U'O', 0.04f, 3}};
  TextAtlas atlas;
  for (const Case& c : cases) {
    const std::uint16_t g = face()->glyph_for(c.ch);
    const GlyphEntry e = atlas.glyph(face(), g, c.phase, c.scale);
    ASSERT_EQ(e.present, 1) << static_cast<std::uint32_t>(c.ch);
    const auto outline = face()->outline(g);
    ASSERT_TRUE(outline);
    // A phase counts quarter pixels: phase 2 moves the glyph right by 0.5.
    const float shift = c.phase / 4.0f;
    // The glyph's box is the shifted outline rounded outwards to whole pixels. Its top comes from
    // -y_max because the atlas counts y downwards and the font upwards.
    EXPECT_EQ(e.offset_x, std::floor(shift + outline->x_min * c.scale));
    EXPECT_EQ(e.offset_y, std::floor(-outline->y_max * c.scale));
    EXPECT_EQ(e.offset_x + e.width, std::ceil(shift + outline->x_max * c.scale));
    const auto ref = freetype_coverage(g, c.scale, shift, e.offset_x, e.offset_y, e.width, e.height);
    // Texels near zero coverage magnify tiny area differences (the 0.7 power), so a
    // few may differ by more than the average suggests.
    int worst = 0;
    long total = 0;
    long ink = 0;
    for (int y = 0; y < e.height; ++y) {
      for (int x = 0; x < e.width; ++x) {
        const int ours = texel(atlas, e.x + x, e.y + y);
        const int theirs = ref[static_cast<std::size_t>(y) * e.width + x];
        worst = std::max(worst, std::abs(ours - theirs));
        total += std::abs(ours - theirs);
        ink += ours;
      }
    }
    // Two blank pictures would agree perfectly, so some ink is required as well.
    EXPECT_GT(ink, 0);
    // Single texels may differ by up to 24 of 255, but the mean difference must stay within 2, so
    // a broad shift in coverage fails even when no texel stands out.
    EXPECT_LE(worst, 24) << static_cast<std::uint32_t>(c.ch);
    EXPECT_LE(static_cast<double>(total) / (e.width * e.height), 2.0)
        << static_cast<std::uint32_t>(c.ch);
  }
}

TEST(TextAtlas, CachesPerGlyphPhaseAndSize) {
  TextAtlas atlas;
  const std::uint16_t g = face()->glyph_for(U'x');
  const GlyphEntry a = atlas.glyph(face(), g, 0, 0.014f);
  // Later counts are compared with this one, so it does not matter what the atlas has cached
  // before. Repeating the lookup adds nothing, while another phase and another scale add one entry
  // each.
  const std::size_t cached = atlas.cached_glyphs();
  EXPECT_EQ(atlas.glyph(face(), g, 0, 0.014f), a);
  EXPECT_EQ(atlas.cached_glyphs(), cached);
  atlas.glyph(face(), g, 2, 0.014f);
  atlas.glyph(face(), g, 0, 0.021f);
  EXPECT_EQ(atlas.cached_glyphs(), cached + 2);
  // A space has no outline: an entry without pixels.
  EXPECT_EQ(atlas.glyph(face(), face()->glyph_for(U' '), 0, 0.014f).present, 0);
}

}  // namespace
}  // namespace toolkit::core::resources
