/*
 * Pins the exact values the dark and light themes give for a style spec and a pointer state. Two
 * tables drive style(), which yields a whole box style, and color(), which yields one packed
 * colour; each row names its theme, spec, state and expected result. The remaining tests change a
 * theme's greys, accent or spacing first, to reach limits the stock themes do not touch. Lengths
 * are in 256ths of a pixel, so 1280 is 5 px.
 */
#include "toolkit/core/theme.hpp"

#include <gtest/gtest.h>

namespace toolkit::core {
namespace {

// The same byte in all three colour channels, opaque unless an alpha is given.
std::uint32_t g(std::uint8_t v, std::uint8_t a = 255) { return rgba(v, v, v, a); }

TEST(ThemeStyle, GivesTheTableValues) {
  const Theme dark = Theme::dark();
  const Theme light = Theme::light();
  const std::uint32_t accent = rgba(20, 100, 200, 255);
  struct Row {
    const char* name;
    const Theme* theme;
    // Class, variant and an explicit box style. The class 5 row gets that box style back
    // unchanged, even when pressed.
    StyleSpec spec;
    // 0 is at rest, 1 hovered, 2 pressed.
    std::uint8_t state;
    BoxStyle expected;
  };
  // Six different values, so a swapped or dropped field would show.
  const BoxStyle payload{rgba(1, 2, 3, 4), rgba(5, 6, 7, 8), 9, 10, 11, 12};
  // Dark greys shift up and light ones down: the raised border is 20 + 12 = 32 in dark but 240 -
  // 12 = 228 in light, and the outlined one in light is 240 - 32 = 208. The signal 2 fill is the
  // accent scaled by its alpha of 38/255, so 20, 100, 200 become 3, 15, 30.
  const Row rows[] = {
      {"tint in state 0 draws nothing", &dark, {0, 0, {}}, 0, {}},
      {"hovered dark tint is translucent grey", &dark, {0, 3, {}}, 1, {g(28, 178), 0, 1280, 0, 0, 0}},
      {"pressed dark tint", &dark, {0, 0, {}}, 2, {g(52, 178), 0, 1280, 0, 0, 0}},
      {"raised fill", &dark, {1, 0, {}}, 0, {g(20), g(32), 2560, 256, 3840, 1024}},
      {"hovered raised fill", &dark, {1, 0, {}}, 1, {g(30), g(32), 2560, 256, 3840, 1024}},
      {"light raised fill", &light, {1, 0, {}}, 0, {g(240), g(228), 2560, 256, 3840, 1024}},
      {"pressed fill variant 1", &dark, {1, 1, {}}, 2, {g(45), 0, 1280, 0, 0, 0}},
      {"fill variant 2 has a border", &dark, {1, 2, {}}, 0, {g(30), g(42), 1280, 256, 0, 0}},
      {"fill variant above 3 counts as 3", &dark, {1, 7, {}}, 0, {g(35), 0, 1280, 0, 0, 0}},
      {"outlined fill, light", &light, {2, 0, {}}, 0, {g(240), g(208), 2560, 256, 3840, 1024}},
      {"outlined fill, dark, pressed", &dark, {2, 5, {}}, 2, {g(40), g(72), 2560, 256, 3840, 1024}},
      {"panel variant above 3, hovered light", &light, {3, 9, {}}, 1, {g(210), 0, 1280, 0, 0, 0}},
      {"signal 0 draws nothing", &dark, {4, 0, {}}, 1, {}},
      {"signal 1 accent outline", &dark, {4, 1, {}}, 2, {0, accent, 1280, 512, 0, 0}},
      {"signal 2 tinted accent", &dark, {4, 2, {}}, 0, {rgba(3, 15, 30, 38), accent, 1280, 512, 0, 0}},
      {"signal 3 dark", &dark, {4, 3, {}}, 0, {g(20), 0, 1280, 0, 0, 0}},
      {"signal 3 light", &light, {4, 3, {}}, 0, {g(230), 0, 1280, 0, 0, 0}},
      {"signal 4", &dark, {4, 4, {}}, 0, {0, rgba(20, 100, 200, 255), 1280, 1024, 0, 0}},
      {"signal 5", &dark, {4, 5, {}}, 0, {0, rgba(255, 180, 100, 255), 1280, 1024, 0, 0}},
      {"signal 6", &dark, {4, 6, {}}, 0, {0, rgba(255, 100, 100, 255), 1280, 1024, 0, 0}},
      {"explicit payload unchanged", &dark, {5, 0, payload}, 2, payload},
  };
  for (const Row& r : rows) EXPECT_EQ(r.theme->style(r.spec, r.state), r.expected) << r.name;
}

TEST(ThemeStyle, GreyShiftEdges) {
  Theme t = Theme::dark();
  // One grey on each side of the point where the shift changes direction: hovering adds 10 to 120,
  // while pressing takes 20 from 200.
  t.fill_greys = {120, 200, 0, 0};
  EXPECT_EQ(t.style({1, 0, {}}, 1).fill, g(130)) << "hovered 120 becomes 130";
  EXPECT_EQ(t.style({1, 1, {}}, 2).fill, g(180)) << "pressed 200 becomes 180";
  t.panel_greys[0] = 10;
  // The shifted grey stays within a byte: 10 ends at 0, and 240 below ends at 255 instead of
  // wrapping round.
  EXPECT_EQ(t.style({4, 3, {}}, 0).fill, g(0));
  t.panel_greys[0] = 240;
  EXPECT_EQ(t.style({4, 3, {}}, 0).fill, g(255));
  t.fill_greys[0] = 255;
  EXPECT_EQ(t.style({2, 0, {}}, 0).border, g(223)) << "outlined white fill";
}

TEST(ThemeColor, GivesTheTableValues) {
  const Theme dark = Theme::dark();
  Theme bright = Theme::dark();
  // A light accent with an unusual alpha: pressing takes 20 from each colour channel, 250 to 230,
  // and must leave the alpha of 7 alone.
  bright.accent = rgba(250, 250, 250, 7);
  struct Row {
    const char* name;
    const Theme* theme;
    StyleSpec spec;
    std::uint8_t state;
    std::uint32_t expected;
  };
  // The dark accent moves the other way, 10 per channel when hovered and 20 when pressed. For
  // class 5 the colour is the first field of the payload.
  const Row rows[] = {
      {"class 0 hovered", &dark, {0, 0, {}}, 1, g(50)},
      {"class 1 accent", &dark, {1, 0, {}}, 0, rgba(20, 100, 200, 255)},
      {"class 1 hovered lightens a dark accent", &dark, {1, 0, {}}, 1, rgba(30, 110, 210, 255)},
      {"class 1 pressed", &dark, {1, 0, {}}, 2, rgba(40, 120, 220, 255)},
      {"class 1 pressed darkens a light accent", &bright, {1, 0, {}}, 2, rgba(230, 230, 230, 7)},
      {"class 2 variant 1", &dark, {2, 1, {}}, 2, g(150)},
      {"class 2 variant above 3", &dark, {2, 9, {}}, 0, g(220)},
      {"class 3 variant 0", &dark, {3, 0, {}}, 0, g(150)},
      {"class 3 variant 2", &dark, {3, 2, {}}, 1, g(200)},
      {"class 3 variant 3", &dark, {3, 3, {}}, 0, g(220)},
      {"class 4 variant 0", &dark, {4, 0, {}}, 0, rgba(200, 200, 200, 255)},
      {"class 4 variant 2", &dark, {4, 2, {}}, 0, rgba(20, 100, 200, 255)},
      {"class 4 variant 3", &dark, {4, 3, {}}, 0, 0},
      {"class 4 variant 5", &dark, {4, 5, {}}, 0, rgba(255, 180, 100, 255)},
      {"class 5 payload", &dark, {5, 0, {rgba(9, 8, 7, 6), 0, 0, 0, 0, 0}}, 0, rgba(9, 8, 7, 6)},
  };
  for (const Row& r : rows) EXPECT_EQ(r.theme->color(r.spec, r.state), r.expected) << r.name;
}

TEST(Theme, OutlineSizeDarknessAndSpacing) {
  Theme t = Theme::dark();
  // Outlines agree with the class 4 rows of the style table: 0 has nothing to draw, and 1 and 6
  // give the same colour and lengths.
  EXPECT_EQ(t.outline(0), std::nullopt);
  EXPECT_EQ(t.outline(1), (Outline{0, rgba(20, 100, 200, 255), 1280, 512}));
  EXPECT_EQ(t.outline(6), (Outline{0, rgba(255, 100, 100, 255), 1280, 1024}));
  EXPECT_EQ(t.size(0), 12 * 256);
  EXPECT_EQ(t.size(3), 24 * 256);
  EXPECT_TRUE(Theme::dark().is_dark());
  EXPECT_FALSE(Theme::light().is_dark());
  t.apply_spacing(0);
  // In pixels, spacing 0 gives 4 and 2, and spacing 2 gives 6 and 10.
  EXPECT_EQ(t.radius_extra, 1024);
  EXPECT_EQ(t.spacing, 512);
  t.apply_spacing(2);
  EXPECT_EQ(t.radius_extra, 1536);
  EXPECT_EQ(t.spacing, 2560);
  EXPECT_EQ(Theme::font_index(0), 2);
  EXPECT_EQ(Theme::font_index(3), 1);
  EXPECT_EQ(Theme::icon_atlas_index(3), 2);
  // 9 still yields a usable index, and not the one that 3 gives.
  EXPECT_EQ(Theme::icon_atlas_index(9), 1);
}

}  // namespace
}  // namespace toolkit::core
