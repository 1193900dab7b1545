/*
 * Builds icon fonts from sheets, makes glyph atlases from them for a size class, multiplier and
 * scale, and checks the returned positions, cell flags, texels and logged messages. A new atlas
 * already holds the fallback glyph in cell 0, so the first icon found lands in cell 1, while a
 * name that is not found gives position (0, 0). Lookups add cells on demand, so their order
 * decides where icons land. Messages go to a `Collected` log that the test owns.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "toolkit/core/resources/glyph_atlas.hpp"

namespace toolkit::core::resources {
namespace {

struct Collected {
  std::vector<std::string> lines;
};

// The callback keeps the raw `out` pointer, so the log must outlive the fonts and whatever still
// reports through them. The tests therefore declare the log before the fonts and the atlas.
std::shared_ptr<IconFonts> builtin_fonts(Collected* out = nullptr) {
  IconDiagnostics diag = nullptr;
  if (out) diag = [out](std::string_view l) { out->lines.emplace_back(l); };
  return create_icon_fonts(builtin_icon_sheets(), diag);
}

// The image is read as one byte per texel, row by row, with image_width() as the stride. The
// coordinates are those of the whole atlas, so callers add the cell's position to an offset within
// the cell.
std::uint8_t texel(const GlyphAtlas& a, std::uint32_t x, std::uint32_t y) {
  return a.image()[std::size_t{y} * a.image_width() + x];
}

TEST(GlyphAtlas, SizesColumnsAndImage) {
  struct Case {
    float scale;
    std::uint16_t sizes[3];
    std::uint16_t columns[3];
  };
  // Columns are 2048 divided by the glyph size, rounded down: at scale 1.5 the middle atlas has 24
  // * 1.5 = 36 px cells, and 2048 / 36 gives 56.
  const Case cases[] = {
      {1.0f, {16, 24, 32}, {128, 85, 64}},
      {1.5f, {24, 36, 48}, {85, 56, 42}},
      {2.0f, {32, 48, 64}, {64, 42, 32}},
  };
  const auto fonts = builtin_fonts();
  for (const Case& c : cases) {
    const std::vector<GlyphAtlas> atlases = create_glyph_atlases(fonts, c.scale);
    // Stops the test on a wrong count, because the loop below indexes three atlases.
    ASSERT_EQ(atlases.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(atlases[i].glyph_size(), c.sizes[i]) << c.scale << " atlas " << i;
      EXPECT_EQ(atlases[i].columns(), c.columns[i]) << c.scale << " atlas " << i;
      // Only the fallback so far: still two cells high.
      EXPECT_EQ(atlases[i].image_height(), 2u * c.sizes[i]);
      EXPECT_EQ(atlases[i].fallback_position(), 0u);
    }
  }
  const std::vector<GlyphAtlas> one = create_glyph_atlases(fonts, 1.0f);
  // The width covers whole columns only: 85 * 24 = 2040, not 2048.
  EXPECT_EQ(one[1].image_width(), 2040u);
  // The logical size is 256 times the pixel size at scale 1: 16 * 256 = 4096 and 32 * 256 = 8192.
  EXPECT_EQ(one[0].logical_glyph_size(), 4096);
  EXPECT_EQ(one[2].logical_glyph_size(), 8192);
  EXPECT_EQ(create_glyph_atlases(fonts, 1.5f)[2].image_width(), 2016u);
}

TEST(GlyphAtlas, IconAtlasIsAtLeastTwoCellsHigh) {
  struct Case {
    std::uint64_t glyphs;
    IconAtlasSize size;
  };
  // 16 px cells, 8 per row.
  for (const Case& c : {Case{0, {128, 32}}, Case{16, {128, 32}}, Case{17, {128, 48}}, Case{24, {128, 48}},
                        Case{25, {128, 64}}}) {
    // Rows are the glyph count over 8, rounded up, but at least two: 17 glyphs need 3 rows, so 3 *
    // 16 = 48 px, while 0 glyphs still give 32.
    EXPECT_EQ(icon_atlas_size(16, 8, c.glyphs), c.size) << c.glyphs;
  }
}

TEST(GlyphAtlas, FallbackIsACrossedSquare) {
  GlyphAtlas atlas = GlyphAtlas::create(builtin_fonts(), 0, 1, 1.0f);
  ASSERT_EQ(atlas.cells().size(), 1u);
  EXPECT_TRUE(atlas.cells()[0].has_pixels);
  // Stroke width ceil(0.8) = 1 centred half a pixel in: the outer rows and columns
  // are covered, the middle of the triangle between a diagonal and an edge is not.
  EXPECT_EQ(texel(atlas, 8, 0), 255);
  EXPECT_EQ(texel(atlas, 0, 8), 255);
  EXPECT_EQ(texel(atlas, 15, 8), 255);
  EXPECT_EQ(texel(atlas, 8, 15), 255);
  // In row 4 the diagonals pass through x = 4 and x = 11, and the top edge is in row 0, so no
  // stroke reaches x = 8.
  EXPECT_EQ(texel(atlas, 8, 4), 0);
  EXPECT_EQ(texel(atlas, 4, 8), 0);
  // These texels lie on the diagonals (11 = 15 - 4). A slanted stroke need not cover a texel
  // fully, so more than half is enough here.
  EXPECT_GT(texel(atlas, 4, 4), 128);
  EXPECT_GT(texel(atlas, 11, 4), 128);
}

TEST(GlyphAtlas, EveryListedIconRenders) {
  struct Sheet {
    std::uint8_t size_class;
    const char* name;
    std::vector<const char*> ids;
  };
  // A sheet name can exist in more than one size class with different icons: "app" is listed under
  // 0 and 1, and its document_new is found only in class 0.
  const Sheet sheets[] = {
      {0, "app", {"document_save", "document_save_as", "document_save_version", "document_open",
                  "document_new", "history_undo", "history_redo", "export", "share", "import",
                  "contextual", "new", "close", "show", "hide", "about", "settings", "transform",
                  "validate", "menu", "edit", "bridge", "paint", "preview", "transform_position",
                  "transform_rotation", "transform_scale", "radius", "dot", "expand", "collapse",
                  "sort", "filter", "trash", "delete", "mouse", "next", "pencil", "touch", "pin",
                  "packing_area"}},
      {1, "app", {"camera_frame_reset", "camera_frame_object"}},
      {1, "inspector", {"tool", "layer", "scene", "viewport", "document", "assets",
                        "viewport-close", "loading", "mesh"}},
      {1, "tool", {"paint", "smooth", "pixel", "eraser", "sample", "filter", "stamp", "decal",
                   "select", "symmetry", "gradient", "shape_clip", "camera",
                   "partial_visibility", "fill", "smudge"}},
  };
  Collected log;
  const auto fonts = builtin_fonts(&log);
  for (const Sheet& s : sheets) {
    GlyphAtlas atlas = GlyphAtlas::create(fonts, s.size_class, 1, 1.0f);
    for (const char* id : s.ids) {
      const std::string name = std::string(s.name) + "::" + id;
      const auto [x, y] = atlas.lookup(name);
      // The icon just looked up is taken to be the newest cell. That holds because no name is
      // repeated within a row's list; a repeat would add no cell and the index would point at
      // another icon.
      const std::size_t index = atlas.cells().size() - 1;
      // Cells fill row by row: with 128 columns of 16 px, index 130 would be column 2 of row 1, at
      // (32, 16).
      EXPECT_EQ(x, (index % atlas.columns()) * atlas.glyph_size()) << name;
      EXPECT_EQ(y, (index / atlas.columns()) * atlas.glyph_size()) << name;
      ASSERT_TRUE(atlas.cells().back().has_pixels) << name;
      // Counts the texels with any coverage at all, since each comparison adds 0 or 1.
      int ink = 0;
      for (std::uint32_t j = 0; j < atlas.glyph_size(); ++j) {
        for (std::uint32_t i = 0; i < atlas.glyph_size(); ++i) ink += texel(atlas, x + i, y + j) > 0;
      }
      // Some ink, and not a filled square: the icon sat in its own grid square.
      EXPECT_GT(ink, 4) << name;
      EXPECT_LT(ink, atlas.glyph_size() * atlas.glyph_size()) << name;
    }
  }
  // All the sheets share one log, so a single missing icon shows up here. The front() call runs
  // only when the check fails, and then the log has a line.
  EXPECT_TRUE(log.lines.empty()) << log.lines.front();
}

TEST(GlyphAtlas, MissingIconsFallBackAndAreReportedOnce) {
  struct Case {
    const char* name;
    std::uint8_t size_class;
    std::string message;
  };
  // Besides a wrong size class and an unknown sheet, the rows cover malformed names: no separator,
  // nothing after it, and a second separator. The message ends with the size class, Base16 for 0
  // and Base24 for 1.
  const Case cases[] = {
      {"app::document_new", 1, "Icon not found: app::document_new in Base24"},
      {"document_new", 0, "Icon not found: document_new in Base16"},
      {"app::", 0, "Icon not found: app:: in Base16"},
      {"app::document_new::x", 0, "Icon not found: app::document_new::x in Base16"},
      {"nosheet::new", 0, "Icon not found: nosheet::new in Base16"},
  };
  for (const Case& c : cases) {
    Collected log;
    GlyphAtlas atlas = GlyphAtlas::create(builtin_fonts(&log), c.size_class, 1, 1.0f);
    // Repeats the lookup as successive frames would. The miss has to be remembered, or the message
    // would come three times, and it must not use up a cell.
    for (int frame = 0; frame < 3; ++frame) {
      EXPECT_EQ(atlas.lookup(c.name), (std::pair<std::uint16_t, std::uint16_t>{0, 0})) << c.name;
    }
    EXPECT_EQ(log.lines, std::vector<std::string>{c.message}) << c.name;
    EXPECT_EQ(atlas.cells().size(), 1u);
  }
}

TEST(GlyphAtlas, FirstIconLandsAfterTheFallbackAndIsUploadedOnce) {
  GlyphAtlas atlas = GlyphAtlas::create(builtin_fonts(), 1, 1, 1.0f);
  // Creating the atlas draws the fallback, so its rectangle is already waiting for upload.
  EXPECT_TRUE(atlas.is_dirty());
  EXPECT_EQ(atlas.take_changes(), (std::vector<AtlasRect>{{0, 0, 24, 24}}));
  EXPECT_FALSE(atlas.is_dirty());
  EXPECT_EQ(atlas.lookup("tool::paint"), (std::pair<std::uint16_t, std::uint16_t>{24, 0}));
  EXPECT_EQ(atlas.lookup("tool::paint"), (std::pair<std::uint16_t, std::uint16_t>{24, 0}));
  EXPECT_EQ(atlas.cells().size(), 2u);
  // Taking the changes empties the list, so the fallback's rectangle does not come back, and the
  // repeated lookup adds no second one for the icon.
  EXPECT_EQ(atlas.take_changes(), (std::vector<AtlasRect>{{24, 0, 24, 24}}));
}

TEST(GlyphAtlas, GridSquareFillsTheCell) {
  // A 12-unit square in the middle of the second 24-unit grid square.
  const std::string svg =
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="48" height="24" viewBox="0 0 48 24">)"
      R"(<rect id="box" x="30" y="6" width="12" height="12" fill="#000"/></svg>)";
  // The bytes are a view of `svg`, which must stay alive while the sheets are read.
  const std::vector<IconSheetSource> sheets{
      {"t", std::as_bytes(std::span(svg.data(), svg.size())), IconSizeClass::Base24}};
  const auto fonts = create_icon_fonts(sheets);
  for (std::uint8_t mult : {1, 2}) {
    GlyphAtlas atlas = GlyphAtlas::create(fonts, 1, mult, 1.0f);
    const auto [x, y] = atlas.lookup("t::box");
    const std::uint32_t gs = atlas.glyph_size();
    ASSERT_EQ(gs, 24u * mult);
    for (std::uint32_t j = 0; j < gs; ++j) {
      for (std::uint32_t i = 0; i < gs; ++i) {
        // The box starts 30 - 24 = 6 units into its grid square and is 12 wide, so it fills the
        // second and third quarters: texels 6 to 17 at 24 px, 12 to 35 at 48 px. Its edges fall
        // between texels, so partial coverage would mean a wrong offset or scale.
        const bool inside = i >= gs / 4 && i < 3 * gs / 4 && j >= gs / 4 && j < 3 * gs / 4;
        EXPECT_EQ(texel(atlas, x + i, y + j), inside ? 255 : 0) << i << "," << j;
      }
    }
  }
}

TEST(GlyphAtlas, BrokenSheetsAreSkippedAndLaterSheetsReplace) {
  // The text ends inside an attribute, so it cannot be parsed as XML.
  const std::string broken = "<svg xmlns=\"http://www.w3.org/2000/svg\"><g id=";
  const std::string good =
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">)"
      R"(<path id="a" d="M2 2h12v12H2z"/></svg>)";
  const std::string other =
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">)"
      R"(<path id="b" d="M2 2h12v12H2z"/></svg>)";
  auto bytes = [](const std::string& s) { return std::as_bytes(std::span(s.data(), s.size())); };
  // Both good sheets are named "y". The later one replaces the earlier as a whole instead of
  // merging with it, so "a" is gone afterwards.
  const std::vector<IconSheetSource> sheets{{"x", bytes(broken), IconSizeClass::Base16},
                                            {"y", bytes(good), IconSizeClass::Base16},
                                            {"y", bytes(other), IconSizeClass::Base16}};
  Collected log;
  const auto fonts = create_icon_fonts(sheets, [&](std::string_view l) { log.lines.emplace_back(l); });
  ASSERT_EQ(log.lines.size(), 1u);
  // With position 0, rfind tests for a prefix; the parser's own wording after the colon is left
  // open.
  EXPECT_EQ(log.lines[0].rfind("Failed to parse icon font x: ", 0), 0u) << log.lines[0];
  EXPECT_EQ(fonts->base16.sheet("x"), nullptr);
  ASSERT_NE(fonts->base16.sheet("y"), nullptr);
  EXPECT_FALSE(fonts->base16.sheet("y")->has("a"));
  EXPECT_TRUE(fonts->base16.sheet("y")->has("b"));
}

TEST(GlyphAtlas, RasterizeFailuresLeaveAnEmptyCellAndOneMessage) {
  Collected log;
  GlyphAtlas atlas = GlyphAtlas::create(builtin_fonts(&log), 0, 1, 1.0f);
  // Called directly instead of through lookup, so the missing icon does get a cell, with a
  // position but no pixels. Asking again adds no second message.
  const AtlasCell& a = IconFont::rasterize(atlas, "app::nothing");
  EXPECT_FALSE(a.has_pixels);
  EXPECT_TRUE(a.has_position);
  IconFont::rasterize(atlas, "app::nothing");
  EXPECT_EQ(log.lines, std::vector<std::string>{"Icon font tree not found for icon: app::nothing"});
}

TEST(GlyphAtlasDeathTest, RefusesImpossibleGlyphSizes) {
  const auto fonts = builtin_fonts();
  // 16 * 0.01 is 0.16, which leaves no whole pixel to divide the texture width by.
  EXPECT_DEATH(GlyphAtlas::create(fonts, 0, 1, 0.01f), "attempt to divide by zero");
  // 24 * 100 = 2400 px, wider than the 2048 px limit, so not even one column would fit.
  EXPECT_DEATH(GlyphAtlas::create(fonts, 1, 1, 100.0f),
               "assertion failed: max_texture_px_horizontal >= glyph_size as u32");
}

}  // namespace
}  // namespace toolkit::core::resources
