/*
 * Draws colour charts offscreen and compares chosen pixels with values worked out on the CPU. Each
 * test passes a selector and two packed colours to chart(), which puts one shape and one draw
 * event in a layer, renders it and returns the texels; at() then picks pixels by column and row.
 * Colours are sampled at pixel centres, hence the half pixel added to coordinates.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gpu_frame_fixture.hpp"
#include "toolkit/draw/painter.hpp"

namespace toolkit::draw_gpu {
namespace {

using testing::background;
using testing::rect_shape;
using testing::Rgba;



// Renders one 32 x 32 chart of `selector` with the current colour and the
// HSV bytes plus HSL lightness, and reads the frame back.
class GpuChart : public testing::GpuFrameTest {
 protected:
  std::vector<std::array<std::uint8_t, 4>> chart(std::uint8_t selector, std::uint32_t current, std::uint32_t hsvl) {
    draw::Shape s = rect_shape(0, 0, kSize, kSize, current);
    s.color_secondary = hsvl;
    s.type = static_cast<std::uint8_t>(draw::ShapeType::CustomPipeline);
    std::vector<core::Layer> layers;
    layers.push_back(make_layer({s}));
    // Kind 2 marks a chart event, and the last 0 is the index of the shape it replaces, so the
    // shape pushed above supplies the box and both colours.
    draw::layer_shapes(layers[0]).presented.draw_events.push_back(
        {2, std::make_unique<draw::ChartSelectorCallback>(selector), 0});
    // A non-fatal check, because the fatal ASSERT macros need a function that returns void.
    EXPECT_EQ(render(layers), FrameOutcome::Rendered);
    return read_target();
  }
  static const std::array<std::uint8_t, 4>& at(const std::vector<std::array<std::uint8_t, 4>>& f, int x, int y) {
    return f[static_cast<std::size_t>(y) * kSize + x];
  }
};

float toe_inv(float x) {
  const float k1 = 0.206f;
  const float k2 = 0.03f;
  const float k3 = (1.0f + k1) / (1.0f + k2);
  return (x * x + k1 * x) / (k3 * (x + k2));
}

// Okhsl with saturation 0 is the Oklab grey of lightness toe_inv(l), whose
// linear value is that lightness cubed.
TEST_F(GpuChart, LightnessBarWithoutSaturationIsOklabGrey) {
  const auto frame = chart(13, draw::rgba(255, 255, 255, 255), draw::rgba(0, 0, 255, 128));
  for (int y : {2, 9, 16, 23, 30}) {
    // The top row is the lightest: y = 2 gives 1 - 2.5 / 32 = 0.92.
    const float l = 1.0f - (y + 0.5f) / kSize;
    const float grey = std::pow(toe_inv(l), 3.0f);
    const int want = static_cast<int>(std::lround(grey * 255.0f));
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(at(frame, 16, y)[c], want, 2) << "y " << y << " channel " << c;
  }
}

TEST_F(GpuChart, ColourBarsOfATransparentColourRunFromBlackToThePureChannel) {
  struct Case {
    std::uint8_t selector;
    int channel;
    bool vertical;
  };
  for (const Case& c : {Case{15, 0, true}, Case{18, 1, false}, Case{20, 2, false}}) {
    SCOPED_TRACE(int(c.selector));
    // Alpha is 0, so the stored 90, 160 and 30 must not leak into the two channels that are not
    // swept.
    const auto frame = chart(c.selector, draw::rgba(90, 160, 30, 0), 0);
    for (int i : {0, 11, 20, 31}) {
      const int x = c.vertical ? 16 : i;
      const int y = c.vertical ? i : 16;
      // Vertical bars are full at the top, horizontal ones at the right. For i = 11 that is 0.64
      // (byte 163) against 0.36 (byte 92).
      const float t = c.vertical ? 1.0f - (i + 0.5f) / kSize : (i + 0.5f) / kSize;
      for (int ch = 0; ch < 3; ++ch) {
        const int want = ch == c.channel ? static_cast<int>(std::lround(t * 255.0f)) : 0;
        EXPECT_NEAR(at(frame, x, y)[ch], want, 1) << i << " channel " << ch;
      }
      EXPECT_EQ(at(frame, x, y)[3], 255);
    }
  }
}

TEST_F(GpuChart, HsvAndHslDiscsPutHueZeroOnOppositeSides) {
  const std::uint32_t hsvl = draw::rgba(0, 255, 255, 128);
  const auto hsv = chart(4, draw::rgba(255, 0, 0, 255), hsvl);
  const auto hsl = chart(5, draw::rgba(255, 0, 0, 255), hsvl);
  // The margin of 40 over both other channels keeps white and grey from counting as red.
  auto reddest = [](const std::array<std::uint8_t, 4>& p) { return p[0] > p[1] + 40 && p[0] > p[2] + 40; };
  // Columns 2 and 29 mirror each other, with centres 13.5 pixels either side of the middle.
  EXPECT_TRUE(reddest(at(hsv, 2, 16)));
  EXPECT_FALSE(reddest(at(hsv, 29, 16)));
  EXPECT_TRUE(reddest(at(hsl, 29, 16)));
  EXPECT_FALSE(reddest(at(hsl, 2, 16)));
  // The corners lie outside the discs.
  const Rgba bg = background();
  EXPECT_NEAR(at(hsv, 0, 0)[0], std::lround(bg[0] * 255), 1);
  EXPECT_NEAR(at(hsl, 31, 31)[1], std::lround(bg[1] * 255), 1);
}

TEST_F(GpuChart, EverySelectorHasAPipeline) {
  for (int selector = 0; selector <= 23; ++selector) {
    SCOPED_TRACE(selector);
    const auto frame = chart(static_cast<std::uint8_t>(selector), draw::rgba(40, 120, 200, 255),
                             draw::rgba(150, 200, 220, 140));
    // The centre of every chart is drawn opaque.
    EXPECT_EQ(at(frame, 16, 16)[3], 255);
  }
}

}  // namespace
}  // namespace toolkit::draw_gpu
