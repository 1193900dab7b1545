#include "core/state/tool/sampler.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "core/model/layer/layer_stack.hpp"
#include "tool_fixtures.hpp"

namespace core::state::tool {
namespace {

using mathlib::Vec2;
using model::layer::Color;
using model::layer::PixelKind;

TEST(TexelUnderPointer, WrapsUvsAndNeverReadsPastTheRightEdge) {
  fixture::Scene scene({}, 8, 4, PixelKind::Rgba32F, {4, 4});
  struct Case {
    Vec2 uv;
    TexelPosition texel;
  } cases[] = {
      {{1.0f, 1.0f}, {7, 3}},     // a whole non-zero UV is the last texel
      {{0.0f, 0.0f}, {0, 0}},     //
      {{1.25f, 0.25f}, {2, 1}},   // 1.25 repeats 0.25: 8 x 0.25 - 0.5 = 1.5, halves away from zero
      {{-0.25f, 0.5f}, {6, 2}},   // wraps to 0.75
      {{0.0625f, 0.125f}, {0, 0}},
  };
  for (const auto& c : cases) {
    scene.show(0, 1, 2, 0, c.uv);
    EXPECT_EQ(texel_under_pointer(scene.context().query, 1.5f, 2.9f, 8, 4, 0), c.texel) << c.uv.x << "," << c.uv.y;
  }
  // Pixel (0, 3) shows a surface; one column past the right edge of row 2
  // is outside the view, not that pixel.
  scene.show(0, 0, 3, 0, {0.5f, 0.5f});
  EXPECT_TRUE(texel_under_pointer(scene.context().query, 0.5f, 3.5f, 8, 4, 0));
  for (float x : {4.0f, 4.5f, 7.0f, -0.5f}) EXPECT_FALSE(texel_under_pointer(scene.context().query, x, 2.5f, 8, 4, 0)) << x;
  EXPECT_FALSE(texel_under_pointer(scene.context().query, 2.5f, 2.5f, 8, 4, 0)) << "no surface";
  EXPECT_FALSE(texel_under_pointer(scene.context().query, 0.5f, 3.5f, 8, 4, 1)) << "no such view";
  EXPECT_FALSE(texel_under_pointer(scene.context().query, 0.5f, 4.0f, 8, 4, 0)) << "below the view";
}

TEST(AverageCanvas, DiamondInsideTheCanvas) {
  auto canvas = fixture::canvas(PixelKind::R32F, 8, 8);
  canvas.set_pixel(4, 4, {1, 1, 1, 1});
  canvas.set_pixel(0, 0, {1, 1, 1, 1});
  struct Case {
    std::uint64_t x, y;
    std::int32_t radius;
    float mean;
  } cases[] = {
      {4, 4, 0, 1.0f},          {4, 4, -3, 1.0f},
      {4, 4, 1, 1.0f / 5.0f},   // the texel and its four edge neighbours
      {4, 4, 2, 1.0f / 13.0f},  //
      {0, 0, 1, 1.0f / 3.0f},   // a corner: three texels inside
  };
  for (const auto& c : cases) EXPECT_FLOAT_EQ(average_canvas(canvas, c.x, c.y, c.radius, 8, 8).r, c.mean) << c.radius;
}

TEST(AverageCanvas, TheLargestFloatsAverageToThemselves) {
  // Thirteen of the largest floats (a float file's infinities as read) sum
  // past a float's reach; their mean is the largest float.
  constexpr float kMax = std::numeric_limits<float>::max();
  auto canvas = fixture::canvas(PixelKind::Rgba32F, 8, 8);
  for (std::uint64_t y = 0; y < 8; ++y)
    for (std::uint64_t x = 0; x < 8; ++x) canvas.set_pixel(x, y, {kMax, -kMax, 0.25f, 1});
  EXPECT_EQ(average_canvas(canvas, 4, 4, 2, 8, 8), (Color{kMax, -kMax, 0.25f, 1}));
}

TEST(SamplerStep, StoresThePrimaryColourOfTheTargetsAndKeepsTheHueOfTransparentSamples) {
  fixture::Scene scene({}, 4, 4, PixelKind::Rgba32F, {4, 4});
  scene.show(0, 0, 0, 0, {0.125f, 0.125f});  // texel (0, 0)
  scene.show(0, 1, 0, 0, {0.375f, 0.125f});  // texel (1, 0)
  scene.canvas_of(1).set_pixel(0, 0, {0.5f, 0.25f, 0.0f, 0.5f});
  const auto view = model::layer::LayerStackView{};
  ToolContext context = scene.context();
  context.layers = &view;
  SamplerTool tool;

  sampler_step(tool, context, 0.5f, 0.5f);
  const auto primary = [&] { return scene.domains.custom[0].paint_color.borrow()->primary.get(); };
  EXPECT_EQ(primary().rgba, (Color{0.5f, 0.25f, 0.0f, 0.5f}));
  const mathlib::Vec3 hsv = primary().hsv;
  EXPECT_FLOAT_EQ(hsv.z, 1.0f) << "value of the straight colour (1, 0.5, 0)";
  EXPECT_EQ(tool.last_sample, (Color{0.5f, 0.25f, 0.0f, 0.5f}));

  sampler_step(tool, context, 1.5f, 0.5f);  // a transparent texel
  EXPECT_EQ(primary().rgba, Color{});
  EXPECT_EQ(primary().hsv, hsv);
  // The mask domain is not edited: untouched.
  EXPECT_EQ(scene.domains.mask.paint_color.borrow()->primary->rgba, (Color{1, 1, 1, 1}));

  // Nothing under the pointer, or no layer list: nothing changes.
  scene.canvas_of(1).set_pixel(1, 0, {1, 1, 1, 1});
  sampler_step(tool, context, 2.5f, 0.5f);
  context.layers = nullptr;
  sampler_step(tool, context, 1.5f, 0.5f);
  EXPECT_EQ(primary().rgba, Color{});
}

}  // namespace
}  // namespace core::state::tool
