/*
 * Checks how a dab picks up colour from the canvases under it and mixes that with the paint
 * colour. Each test builds a small view whose pixels name triangles and whose canvases hold known
 * colours, then either calls `pick_wet_colors` for the bare averages or `pick_up_wet_paint`, which
 * writes the mix into the dab's colours. Targets are domain indices, and results come back in the
 * order of the targets. In these views index 0 is the mask and index 1 the colour canvas.
 */
#include "core/state/tool/modules/wet_paint.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/model/domain.hpp"
#include "paint_fixtures.hpp"

namespace core::state::tool {
namespace {

using mathlib::color::Color;
using mathlib::color::PickedColor;
using model::layer::PixelKind;

// A 12 x 12 view with identity matrices (the dab sphere below covers it
// whole), a triangle under every pixel, and a mask canvas (R8) and a colour
// canvas (RGBA8) filled with `mask_byte` and `colour`.
ToolBlitSlot view(std::uint8_t mask_byte, Color colour) {
  ToolBlitSlot v;
  v.resolution = {12, 12};
  v.pixels.resize(144);
  for (auto& p : v.pixels) p.triangle = 0;
  // The order of the two pushes matters: a target's number is the index of its canvas here.
  v.domain_canvases.canvases.push_back(fixture::canvas(PixelKind::R8, 12, 12));
  v.domain_canvases.canvases.push_back(fixture::canvas(PixelKind::Rgba8, 12, 12));
  const float m = mask_byte / 255.0f;
  for (std::uint64_t y = 0; y < 12; ++y)
    for (std::uint64_t x = 0; x < 12; ++x) {
      v.domain_canvases.canvases[0].set_pixel(x, y, {m, m, m, 1});
      v.domain_canvases.canvases[1].set_pixel(x, y, colour);
    }
  return v;
}

DabSample dab(std::size_t colours) {
  DabSample d;
  d.radius = 10.0f;
  // A grey that no mix in these tests yields, so a colour the code left alone can be told from one
  // it wrote.
  d.colors.assign(colours, Color{0.25f, 0.25f, 0.25f, 0.25f});
  return d;
}

model::DomainContainer domains(Color custom_paint) {
  model::DomainContainer d;
  // The first custom domain answers to target 1, since target 0 is the mask.
  d.custom.push_back(model::Domain::make("Colour", model::CanvasFormat::ByteColor, model::DomainUsage::Color));
  d.custom[0].paint_color.borrow_mut()->primary = Tracked<PickedColor>(PickedColor(custom_paint));
  return d;
}

WetPaint wet(bool on, float mix) {
  WetPaint w;
  w.enabled = Tracked<bool>(on);
  w.mix = Tracked<float>(mix);
  return w;
}

TEST(WetPaint, MixesThePickedColourWithThePaintColour) {
  const std::vector<ToolBlitSlot> views = {view(51, {1, 0, 0, 1})};
  const auto doms = domains({0, 0, 1, 1});
  // The reverse of the canvas order, so that a result stored by domain index instead of by
  // position in `targets` would fail.
  const std::vector<std::uint64_t> targets = {1, 0};
  struct Row {
    std::string name;
    WetPaint settings;
    std::vector<Color> expected;
  };
  const Color untouched{0.25f, 0.25f, 0.25f, 0.25f};
  // The picked colour weighs its own alpha times the mix. The mask byte 51 reads as 51 / 255 =
  // 0.2, so at mix 0.5 over white paint it gives 0.5 x 0.2 + 0.5 x 1 = 0.6.
  const std::vector<Row> rows = {
      {"off", wet(false, 1), {untouched, untouched}},
      {"mix 0", wet(true, 0), {untouched, untouched}},
      // a = 1: the paint colour has no weight.
      {"mix 1 over opaque paint", wet(true, 1), {{1, 0, 0, 1}, {0.2f, 0.2f, 0.2f, 1}}},
      // a = 0.5: 0.5 (1, 0, 0) + 0.5 (0, 0, 1); the mask's paint is white.
      {"mix 0.5", wet(true, 0.5f), {{0.5f, 0, 0.5f, 1}, {0.6f, 0.6f, 0.6f, 1}}},
  };
  for (const Row& r : rows) {
    DabSample d = dab(2);
    pick_up_wet_paint(d, r.settings, views, {12, 12}, targets, doms);
    ASSERT_EQ(d.colors.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
      EXPECT_NEAR(d.colors[k].r, r.expected[k].r, 1e-6f) << r.name << " " << k;
      EXPECT_NEAR(d.colors[k].g, r.expected[k].g, 1e-6f) << r.name << " " << k;
      EXPECT_NEAR(d.colors[k].b, r.expected[k].b, 1e-6f) << r.name << " " << k;
      EXPECT_NEAR(d.colors[k].a, r.expected[k].a, 1e-6f) << r.name << " " << k;
    }
  }
}

TEST(WetPaint, NothingUnderTheDabPicksTransparentBlack) {
  std::vector<ToolBlitSlot> background = {view(255, {1, 1, 1, 1})};
  // The canvases stay white, so a pick that ignored the missing triangles would show up as white.
  for (auto& p : background[0].pixels) p.triangle = ToolBlitPixel::kNoTriangle;
  const auto doms = domains({0.5f, 0.25f, 0, 2.0f});
  const std::vector<std::uint64_t> targets = {1};
  struct Row {
    std::string name;
    std::vector<ToolBlitSlot> views;
    mathlib::IVec2 viewport;
    std::uint32_t view_index;
  };
  // The second row keeps a triangle under every pixel; only the viewport's width of 0 leaves it
  // nothing to pick.
  const std::vector<Row> rows = {
      {"background", background, {12, 12}, 0},
      {"empty viewport", {view(255, {1, 1, 1, 1})}, {0, 12}, 0},
  };
  for (const Row& r : rows) {
    DabSample d = dab(1);
    d.view_index = r.view_index;
    // With mix 1 the picked alpha of 0 still gives a weight of 1 x 0 = 0, which leaves the whole
    // colour to the paint.
    pick_up_wet_paint(d, wet(true, 1), r.views, r.viewport, targets, doms);
    // The paint colour itself, its alpha clamped to 1.
    EXPECT_EQ(d.colors[0], (Color{0.5f, 0.25f, 0, 1})) << r.name;
  }
  DabSample no_view = dab(1);
  // The only view is number 0. Unlike an empty pick, which writes the paint colour, a missing view
  // leaves the dab's colours as they were.
  no_view.view_index = 1;
  pick_up_wet_paint(no_view, wet(true, 1), background, {12, 12}, targets, doms);
  EXPECT_EQ(no_view.colors[0], (Color{0.25f, 0.25f, 0.25f, 0.25f})) << "a view that does not exist";
}

TEST(WetPaint, NarrowRectanglesCountRepeatedColumnsAgain) {
  // Viewport 4 pixels wide: the six columns are 0, 1, 1, 2, 3, 3. Only
  // column 1 is white, so the average is 2/6, not 1/4.
  ToolBlitSlot v = view(0, {0, 0, 0, 1});
  for (std::uint64_t y = 0; y < 12; ++y) v.domain_canvases.canvases[0].set_pixel(1, y, {1, 1, 1, 1});
  const std::vector<ToolBlitSlot> views = {v};
  // Domain 7 has no canvas, yet it keeps its slot in the result, so entries still line up with the
  // targets.
  const std::vector<std::uint64_t> targets = {0, 7};
  const auto picked = pick_wet_colors(dab(2), views, {4, 12}, targets);
  ASSERT_EQ(picked.size(), 2u);
  EXPECT_NEAR(picked[0].r, 2.0f / 6.0f, 1e-6f);
  EXPECT_EQ(picked[0].a, 1.0f);
  EXPECT_EQ(picked[1], (Color{})) << "a domain without a canvas in the view";
}

TEST(WetPaint, PickedColoursOfTheLargestFloatsAreTheirMean) {
  // The largest floats (a float file's infinities as read) under every
  // pixel of a float canvas: 36 of them sum past a float's reach, their
  // mean does not.
  constexpr float kMax = std::numeric_limits<float>::max();
  ToolBlitSlot v = view(255, {0, 0, 0, 1});
  // An 8-bit canvas could not hold these values, so the colour canvas is replaced by a float one
  // at the same index.
  v.domain_canvases.canvases[1] = fixture::canvas(PixelKind::Rgba32F, 12, 12);
  for (std::uint64_t y = 0; y < 12; ++y)
    for (std::uint64_t x = 0; x < 12; ++x) v.domain_canvases.canvases[1].set_pixel(x, y, {kMax, -kMax, 0.5f, 1});
  const std::vector<ToolBlitSlot> views = {v};
  const std::vector<std::uint64_t> targets = {1};
  const auto picked = pick_wet_colors(dab(1), views, {12, 12}, targets);
  ASSERT_EQ(picked.size(), 1u);
  // Compared exactly: a sum kept in float would become infinite and stay so after the division by
  // 36.
  EXPECT_EQ(picked[0], (Color{kMax, -kMax, 0.5f, 1}));
}

}  // namespace
}  // namespace core::state::tool
