#include "core/state/tool/brush_preview.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <numbers>

#include "core/state/tool/tool_state.hpp"

namespace core::state::tool {
namespace {

std::uint8_t at(const std::vector<std::uint8_t>& pixels, int x, int y) {
  return pixels[static_cast<std::size_t>(x + y * 256)];
}

// A brush of constant radius r and full flow with a flat falloff: every
// pixel within r of a dab is fully covered, nothing further away is.
PaintBrushOptions flat_brush(float r) {
  PaintBrushOptions o = PaintBrushOptions::make_default();
  const float k = r / 16.0f;
  o.brush_input_dynamics.radius.overwrite(PressureCurve{{0, k}, {0, k}, k, k});
  o.brush_input_dynamics.flow.overwrite(PressureCurve{{0, 1}, {0, 1}, 1, 1});
  o.brush_falloff.shape.overwrite(FalloffShape::Constant);
  o.brush_falloff.hardness.overwrite(1.0f);
  return o;
}

TEST(BrushPreview, AFlatBrushCoversTheWaveAndNothingElse) {
  const auto pixels = render_brush_preview(flat_brush(4.0f));
  ASSERT_EQ(pixels.size(), 256u * 64u);
  // On the wave: at t = 0.5 the stroke passes (128, 32).
  EXPECT_EQ(at(pixels, 128, 32), 255);
  // At t = 0.25 the wave is at its top, y = 40.
  EXPECT_EQ(at(pixels, 73, 40), 255);
  // Far from it: the corners, and above and below the crest beyond r.
  EXPECT_EQ(at(pixels, 0, 0), 0);
  EXPECT_EQ(at(pixels, 255, 63), 0);
  EXPECT_EQ(at(pixels, 73, 50), 0);
  EXPECT_EQ(at(pixels, 128, 20), 0);
}

TEST(BrushPreview, DabsAtTheBorderAreClippedAndTinyOnesPaintNothing) {
  // Radius 40 reaches past every edge of the picture from the wave.
  const auto wide = render_brush_preview(flat_brush(40.0f));
  EXPECT_EQ(at(wide, 0, 32), 255);
  EXPECT_EQ(at(wide, 255, 32), 255);
  EXPECT_EQ(at(wide, 128, 0), 255);
  EXPECT_EQ(at(wide, 128, 63), 255);
  const auto none = render_brush_preview(flat_brush(0.0f));
  for (std::uint8_t v : none) ASSERT_EQ(v, 0);
}

TEST(BrushPreview, OnlyAMissingPreviewOfABrushIsRendered) {
  ToolPreset brush("Brush", ToolOptions::of_kind(0));
  BrushPreview& preview = *brush.options.get_if<PaintBrushOptions>()->preview;
  EXPECT_TRUE(refresh_brush_preview(brush));
  EXPECT_TRUE(preview.changed);
  EXPECT_EQ(preview.width, 256u);
  EXPECT_EQ(preview.height, 64u);
  preview.changed = false;
  EXPECT_FALSE(refresh_brush_preview(brush)) << "it exists";
  EXPECT_FALSE(preview.changed);

  ToolPreset fill("Fill", ToolOptions::of_kind(14));
  EXPECT_FALSE(refresh_brush_preview(fill));

  preview.pixels.clear();
  preview.width = preview.height = 0;
  {
    std::unique_lock held(brush.lock);
    EXPECT_FALSE(refresh_brush_preview(brush)) << "a preset held for writing waits for the next pass";
  }
  EXPECT_TRUE(refresh_brush_preview(brush));
}

}  // namespace
}  // namespace core::state::tool
