#include <gtest/gtest.h>

#include <vector>

#include "gpu_frame_fixture.hpp"
#include "toolkit/draw/painter.hpp"

namespace toolkit::draw_gpu {
namespace {

using testing::background;
using testing::Rgba;

using GpuPainterFrame = testing::GpuFrameTest;

// Shapes recorded by the painter (logical units at display scale 2) come out
// where the painter put them: what is inside is the fill, what is well
// outside is the background.
TEST_F(GpuPainterFrame, RecordedShapesLandInDevicePixels) {
  draw::Painter painter(draw::ShapeBuffer{}, 2.0f);
  painter.enter_scope(7);
  painter.set_current_node({2 * 256, 1 * 256, 12 * 256, 6 * 256});
  draw::BoxStyle box;
  box.fill = draw::rgba(255, 0, 0, 255);
  box.radius = 2 * 256;
  painter.rect(0, 0, 12 * 256, 6 * 256, box);  // device (4, 2) to (28, 14)
  painter.circle(8 * 256, 12 * 256, 3 * 256, {draw::rgba(0, 0, 255, 255), 0, 0});  // centre (20, 26), r 6
  painter.line(0, 16 * 256, 3 * 256, 16 * 256, draw::rgba(0, 255, 0, 255), 256);  // y 34: off the target
  painter.leave_scope(7);
  draw::ShapeBuffer recorded = painter.take_buffer();
  ASSERT_EQ(recorded.shapes.size(), 3u);

  std::vector<core::Layer> layers;
  layers.push_back(make_layer(recorded.shapes));
  ASSERT_EQ(render(layers), FrameOutcome::Rendered);
  const auto texels = read_target();
  auto at = [&texels](int x, int y) { return texels[static_cast<std::size_t>(y) * kSize + x]; };
  using Texel = std::array<std::uint8_t, 4>;
  const Rgba bg = background();
  const Texel background_texel = {static_cast<std::uint8_t>(std::lround(bg[0] * 255)),
                                  static_cast<std::uint8_t>(std::lround(bg[1] * 255)),
                                  static_cast<std::uint8_t>(std::lround(bg[2] * 255)),
                                  static_cast<std::uint8_t>(std::lround(bg[3] * 255))};
  EXPECT_EQ(at(16, 8), (Texel{255, 0, 0, 255}));  // rectangle centre
  EXPECT_EQ(at(5, 8), (Texel{255, 0, 0, 255}));   // left edge, straight side
  EXPECT_EQ(at(2, 8), background_texel);
  EXPECT_EQ(at(16, 16), background_texel);       // between rectangle and circle
  EXPECT_EQ(at(20, 26), (Texel{0, 0, 255, 255}));  // circle centre
  EXPECT_EQ(at(20, 30), (Texel{0, 0, 255, 255}));  // 4.5 px below the centre
  EXPECT_EQ(at(27, 26), background_texel);
}

}  // namespace
}  // namespace toolkit::draw_gpu
