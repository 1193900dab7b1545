#include "core/state/tool/smooth_brush.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "commit_tools_fixtures.hpp"
#include "core/model/model.hpp"
#include "core/state/history/history.hpp"

namespace core::state::tool {
namespace {

using fixture::pointer;
using model::layer::Color;
using model::layer::PixelKind;

TEST(SmoothBlur, GaussianOverCoveredPixelsOnly) {
  // An 8 x 1 view: pixels 0 to 5 show the surface, 6 and 7 the background.
  ToolBlitSlot view;
  view.resolution = {8, 1};
  view.pixels.resize(8);
  for (int i = 0; i < 6; ++i) view.pixels[static_cast<std::size_t>(i)].triangle = 0;
  auto canvas = fixture::canvas(PixelKind::R32F, 8, 1);
  canvas.set_pixel(2, 0, {1, 1, 1, 1});
  canvas.set_pixel(6, 0, {1, 1, 1, 1});
  canvas.set_pixel(7, 0, {1, 1, 1, 1});
  smooth_blur(view, canvas, {0, 0, 8, 1}, 1);
  // r = 1: s = 1, weights e^-0.5, 1, e^-0.5.
  const float side = std::exp(-0.5f), total = 1.0f + 2.0f * side;
  EXPECT_NEAR(canvas.get_pixel(2, 0).r, 1.0f / total, 1e-5f);
  EXPECT_NEAR(canvas.get_pixel(1, 0).r, side / total, 1e-5f);
  EXPECT_NEAR(canvas.get_pixel(3, 0).r, side / total, 1e-5f);
  EXPECT_EQ(canvas.get_pixel(5, 0).r, 0.0f) << "the background does not bleed in";
  EXPECT_EQ(canvas.get_pixel(6, 0).r, 1.0f) << "background pixels keep their value";

  // Only the rectangle changes, blurred with its neighbours outside it; a
  // huge radius (cut to 64) spreads nearly evenly over the covered pixels.
  auto other = fixture::canvas(PixelKind::R32F, 8, 1);
  other.set_pixel(2, 0, {1, 1, 1, 1});
  smooth_blur(view, other, {4, 0, 2, 1}, 1000);
  EXPECT_EQ(other.get_pixel(2, 0).r, 1.0f);
  EXPECT_EQ(other.get_pixel(3, 0).r, 0.0f);
  EXPECT_NEAR(other.get_pixel(4, 0).r, 1.0f / 6, 0.01f);
}

// A blur of finite pixels is finite: the largest floats of both signs (a
// float file's infinities as read) summed with their Gaussian weights pass a
// float's reach, yet their mean does not. Expected values: the two passes
// computed here in long double from the weights the blur's documentation
// gives, within float rounding.
TEST(SmoothBlur, LargestFloatsOfBothSignsBlurIntoTheirMean) {
  constexpr float kMax = std::numeric_limits<float>::max();
  constexpr std::int64_t kSide = 8;
  ToolBlitSlot view;
  view.resolution = {kSide, kSide};
  view.pixels.resize(kSide * kSide);
  for (auto& p : view.pixels) p.triangle = 0;
  struct Row {
    const char* name;
    float (*value)(std::int64_t x, std::int64_t y);
  };
  const Row rows[] = {
      {"all the largest float", [](std::int64_t, std::int64_t) { return kMax; }},
      {"the largest float left, its negative right",
       [](std::int64_t x, std::int64_t) { return x < kSide / 2 ? kMax : -kMax; }},
      {"a checkerboard of both", [](std::int64_t x, std::int64_t y) { return (x + y) % 2 == 0 ? kMax : -kMax; }},
      {"the largest float beside ordinary values",
       [](std::int64_t x, std::int64_t y) { return x == 3 && y == 4 ? kMax : 0.5f; }},
  };
  const std::uint32_t r = 2;
  const long double s = 0.5L * r + 0.5L;
  std::vector<long double> w;
  for (std::int64_t k = -std::int64_t{r}; k <= std::int64_t{r}; ++k) w.push_back(std::exp(-k * k / (2 * s * s)));
  for (const Row& row : rows) {
    auto canvas = fixture::canvas(PixelKind::Rgba32F, kSide, kSide);
    std::vector<long double> want(kSide * kSide), across(kSide * kSide);
    for (std::int64_t y = 0; y < kSide; ++y)
      for (std::int64_t x = 0; x < kSide; ++x) {
        const float v = row.value(x, y);
        canvas.set_pixel(static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(y), {v, -v, 0.25f, 1.0f});
      }
    // Horizontally, then vertically, over the pixels inside the view.
    auto pass = [&](auto value_at, std::vector<long double>& out, bool rows_first) {
      for (std::int64_t y = 0; y < kSide; ++y)
        for (std::int64_t x = 0; x < kSide; ++x) {
          long double sum = 0, total = 0;
          for (std::int64_t k = -std::int64_t{r}; k <= std::int64_t{r}; ++k) {
            const std::int64_t xx = rows_first ? x + k : x, yy = rows_first ? y : y + k;
            if (xx < 0 || yy < 0 || xx >= kSide || yy >= kSide) continue;
            sum += w[static_cast<std::size_t>(k + r)] * value_at(xx, yy);
            total += w[static_cast<std::size_t>(k + r)];
          }
          out[static_cast<std::size_t>(y * kSide + x)] = sum / total;
        }
    };
    pass([&](std::int64_t x, std::int64_t y) { return static_cast<long double>(row.value(x, y)); }, across, true);
    pass([&](std::int64_t x, std::int64_t y) { return across[static_cast<std::size_t>(y * kSide + x)]; }, want,
         false);
    // The same means of the magnitudes: the scale of each result's rounding.
    std::vector<long double> scale(kSide * kSide);
    pass([&](std::int64_t x, std::int64_t y) { return std::fabs(static_cast<long double>(row.value(x, y))); }, across,
         true);
    pass([&](std::int64_t x, std::int64_t y) { return across[static_cast<std::size_t>(y * kSide + x)]; }, scale,
         false);
    smooth_blur(view, canvas, {0, 0, kSide, kSide}, r);
    for (std::int64_t y = 0; y < kSide; ++y)
      for (std::int64_t x = 0; x < kSide; ++x) {
        const Color c = canvas.get_pixel(static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(y));
        const std::string at = std::string(row.name) + " at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
        const auto expected = static_cast<double>(want[static_cast<std::size_t>(y * kSide + x)]);
        const double tolerance =
            32.0 * std::numeric_limits<float>::epsilon() * static_cast<double>(scale[static_cast<std::size_t>(y * kSide + x)]);
        ASSERT_TRUE(std::isfinite(c.r) && std::isfinite(c.g)) << at << ": " << c.r << ", " << c.g;
        EXPECT_NEAR(c.r, expected, tolerance) << at;
        EXPECT_NEAR(c.g, -expected, tolerance) << at;
        EXPECT_NEAR(c.b, 0.25f, 1e-6f) << at;
        EXPECT_NEAR(c.a, 1.0f, 1e-6f) << at;
      }
    if (row.value(0, 0) == kMax && row.value(kSide - 1, 0) == kMax) {
      EXPECT_EQ(canvas.get_pixel(4, 4).r, kMax) << row.name << ": the mean of equal values is that value";
    }
  }
}

TEST(SmoothBrush, TexelsTakeTheScreenColourByWeightAsOneStep) {
  fixture::QuadScene scene(PixelKind::Rgba32F);
  scene.build_hierarchy();
  auto c = *scene.paint;
  c.brush_radius[0] = Tracked<float>(0.5f);
  c.view_projections[0] = scene.views[0].projection * scene.views[0].view;
  scene.paint = std::make_shared<PaintContext>(std::move(c));
  // The screen shows blue everywhere (a uniform image stays uniform under
  // the blur); the layer is empty.
  for (std::uint64_t y = 0; y < 16; ++y)
    for (std::uint64_t x = 0; x < 16; ++x) scene.preview().set_pixel(x, y, {0, 0, 1, 1});
  history::History history;
  ToolContext context = scene.context();
  context.camera = &scene.camera;
  context.history = &history;
  ToolSteps steps;
  Tool tool = build_tool(ToolOptions::of_kind(2));
  ToolPointerSample press = pointer(8, 8, PointerPhase::Press);
  press.pressure = 1.0f;
  dispatch_tool_step(tool, context, press, steps);
  ToolPointerSample release = pointer(13, 8, PointerPhase::Release);
  release.pressure = 1.0f;
  // Dabs are spaced along the stroke: the drag lays them from the press on.
  ToolPointerSample drag = pointer(13, 8, PointerPhase::Drag);
  drag.pressure = 1.0f;
  dispatch_tool_step(tool, context, drag, steps);
  auto result = dispatch_tool_step(tool, context, release, steps);
  ASSERT_TRUE(result.recorder);
  const Color centre = scene.canvas_of(1).get_pixel(10, 8);
  EXPECT_GT(centre.b, 0.5f) << "the centre takes most of the screen colour";
  EXPECT_LE(centre.b, 1.0f);
  EXPECT_EQ(centre.r, 0.0f);
  EXPECT_LT(scene.canvas_of(1).get_pixel(0, 0).b, centre.b) << "the brush weight falls off";

  history.push(std::move(result.recorder));
  model::Model model = scene.take_model();
  history::HistoryTarget target{model};
  ASSERT_TRUE(history.undo(1, target));
  EXPECT_EQ(model.texture_sets[0].layers[0].domain_storages[1].canvas()->get_pixel(10, 8), Color{});
}

}  // namespace
}  // namespace core::state::tool
