/*
 * Draws one icon and one cell of the text atlas through the renderer and compares the frame with
 * the CPU images of the same text resources. The resources are wrapped in an atlas source that the
 * renderer reads while it renders. The expected picture is then worked out pixel by pixel from
 * those CPU texels, so the test needs no stored reference image.
 */
#include <gtest/gtest.h>

#include <vector>

#include "gpu_frame_fixture.hpp"
#include "toolkit/draw_gpu/toolkit_atlas_source.hpp"

namespace toolkit::draw_gpu {
namespace {

using testing::background;
using testing::blend;
using testing::Rgba;

using GpuToolkitAtlas = testing::GpuFrameTest;

draw::Shape glyph_at(int x, int y, int w, int h, std::uint8_t atlas, std::uint16_t u, std::uint16_t v) {
  draw::Shape s;
  s.x = static_cast<std::int16_t>(x);
  s.y = static_cast<std::int16_t>(y);
  s.w = static_cast<std::int16_t>(w);
  s.h = static_cast<std::int16_t>(h);
  s.atlas_index = atlas;
  s.glyph_u = static_cast<std::int16_t>(u);
  s.glyph_v = static_cast<std::int16_t>(v);
  s.color_primary = draw::rgba(255, 255, 255, 255);
  s.type = static_cast<std::uint8_t>(draw::ShapeType::Glyph);
  return s;
}

// The text resources' own atlases reach the shape shader: an icon from the
// 16 px icon atlas and the text atlas's missing-glyph box come out as the
// coverage their CPU images hold.
TEST_F(GpuToolkitAtlas, IconAndTextAtlasCoverageReachTheFrame) {
  const std::uint8_t sizes[3] = {12, 14, 18};
  core::resources::TextResources resources = core::resources::TextResources::create(sizes, 1.0f);
  const auto [u, v] = resources.glyph_atlases()[0].lookup("app::document_new");
  ToolkitAtlasSource source(resources);
  renderer_->resources().set_atlas_source(&source);

  std::vector<core::Layer> layers;
  // The icon fills x 0 to 15 from atlas 1 and the box x 20 to 27 from texel (0, 0) of atlas 0, so
  // columns 16 to 19 stay background between them.
  layers.push_back(make_layer({glyph_at(0, 0, 16, 16, 1, u, v), glyph_at(20, 0, 8, 12, 0, 0, 0)}));
  ASSERT_EQ(render(layers), FrameOutcome::Rendered);
  EXPECT_TRUE(resources.text_atlas().limits_applied());

  const core::resources::AtlasImageView icons = resources.image(1);
  const core::resources::AtlasImageView text = resources.image(0);
  // Counts texels with ink, since a blank icon cell would also match a frame in which nothing was
  // drawn.
  int inked = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) inked += icons.texels[(v + y) * icons.width + u + x] > 0;
  EXPECT_GT(inked, 10);  // the icon has strokes
  expect_frame([&](int x, int y) {
    // Minus one marks a pixel that neither glyph covers. Pixel (22, 3) lies in the box and reads
    // text texel (2, 3), at index 3 * width + 2.
    float c = -1;
    if (x < 16 && y < 16) c = icons.texels[(v + y) * icons.width + u + x] / 255.0f;
    if (x >= 20 && x < 28 && y < 12) c = text.texels[y * text.width + (x - 20)] / 255.0f;
    if (c < 0) return background();
    // White at coverage c, with the colour already multiplied by alpha: a texel of 51 gives 0.2 in
    // all four channels.
    return blend(Rgba{c, c, c, c}, background());
  }, 1);
}

}  // namespace
}  // namespace toolkit::draw_gpu
