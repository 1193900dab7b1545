/*
 * Checks the colour filter from its arithmetic up to a whole drag. filter_color changes one
 * premultiplied colour by a signed amount scaled by flow, and filter_strength turns the horizontal
 * drag distance into that amount. The last test joins them through dispatch_tool_step: press sets
 * the start, drag redraws only the preview, and release writes the layer and hands back a recorder
 * for the history. Steps must come in that order, and the recorder must be pushed before undo can
 * work.
 */
#include "core/state/tool/filter_passes.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "commit_tools_fixtures.hpp"
#include "core/model/model.hpp"
#include "core/state/history/history.hpp"

namespace core::state::tool {
namespace {

using fixture::pointer;
using model::layer::Color;

// Compares channel by channel, because the trip through HSV and back rounds; the case name
// identifies the failing row.
void expect_near(Color got, Color want, const char* name) {
  EXPECT_NEAR(got.r, want.r, 1e-5f) << name;
  EXPECT_NEAR(got.g, want.g, 1e-5f) << name;
  EXPECT_NEAR(got.b, want.b, 1e-5f) << name;
  EXPECT_NEAR(got.a, want.a, 1e-5f) << name;
}

TEST(FilterColor, ChannelAndHsvModes) {
  struct Case {
    const char* name;
    Color in;
    FilterMode mode;
    // Signed: for the channel modes it is added to the channel after scaling by flow, and for hue
    // it is a fraction of a full turn.
    float amount;
    float flow;
    Color want;
  };
  // Colours are premultiplied, so a channel may not exceed its alpha: red 0.1 + 1 stops at 0.5
  // when alpha is 0.5. Hue wraps: blue lies at 2/3, and 2/3 + 1/2 = 7/6 becomes 1/6, yellow.
  // Saturation works on the straight colour: (0.5, 0, 0) at alpha 0.5 is straight red with value
  // 1, turns into white, and is multiplied by 0.5 again.
  const Case cases[] = {
      {"red +1 on opaque", {0.2f, 0.3f, 0.4f, 1}, FilterMode::Red, 1, 1, {1, 0.3f, 0.4f, 1}},
      {"red +1 stops at the alpha", {0.1f, 0, 0, 0.5f}, FilterMode::Red, 1, 1, {0.5f, 0, 0, 0.5f}},
      {"green -1 on opaque", {0.2f, 0.3f, 0.4f, 1}, FilterMode::Green, -1, 1, {0.2f, 0, 0.4f, 1}},
      {"blue, flow halves", {0, 0, 0, 1}, FilterMode::Blue, 1, 0.5f, {0, 0, 0.5f, 1}},
      {"a byte past value acts as red", {0, 0, 0, 1}, filter_mode_of(9), 0.25f, 1, {0.25f, 0, 0, 1}},
      {"hue 0.5: red to cyan", {1, 0, 0, 1}, FilterMode::Hue, 0.5f, 1, {0, 1, 1, 1}},
      {"hue leaves greys", {0.4f, 0.4f, 0.4f, 1}, FilterMode::Hue, 0.3f, 1, {0.4f, 0.4f, 0.4f, 1}},
      {"hue wraps: blue + 0.5 is yellow", {0, 0, 1, 1}, FilterMode::Hue, 0.5f, 1, {1, 1, 0, 1}},
      {"saturation -1 gives the value's grey", {1, 0.5f, 0, 1}, FilterMode::Saturation, -1, 1, {1, 1, 1, 1}},
      {"saturation keeps premultiplication", {0.5f, 0, 0, 0.5f}, FilterMode::Saturation, -1, 1, {0.5f, 0.5f, 0.5f, 0.5f}},
      {"value -1 is black, alpha kept", {0.3f, 0.6f, 0.1f, 1}, FilterMode::Value, -1, 1, {0, 0, 0, 1}},
      {"value clamps the alpha to 1", {1, 1, 1, 2}, FilterMode::Value, -1, 1, {0, 0, 0, 1}},
      {"transparent stays transparent", {0, 0, 0, 0}, FilterMode::Value, 1, 1, {0, 0, 0, 0}},
      {"strength 0 passes HSV through", {0.25f, 0.5f, 0.75f, 1}, FilterMode::Value, 0, 1, {0.25f, 0.5f, 0.75f, 1}},
  };
  for (const Case& c : cases) expect_near(filter_color(c.in, c.mode, c.amount, c.flow), c.want, c.name);
  EXPECT_EQ(filter_mode_label_key(FilterMode::Saturation), "inspector.tool.modules.jitter.saturation");
}

// Colours past the float range (a float file's infinities as read, the
// largest floats) filter into finite colours in every mode: their value is
// clamped to 1 as any other.
TEST(FilterColor, ColoursPastTheFloatRangeStayFinite) {
  constexpr float kMax = std::numeric_limits<float>::max();
  // Each row strains a different step. Dividing the largest float by alpha 0.5 overflows to
  // infinity; with kMax and -kMax together the spread between the largest and smallest channel
  // overflows as well; the last row stays finite when divided but is far above 1.
  const Color colours[] = {{kMax, kMax, kMax, 0.5f}, {kMax, -kMax, 0.0f, 0.5f}, {kMax, kMax, -kMax, 1.0f},
                           {1e30f, 1e19f, 0.0f, 0.25f}};
  for (const Color& in : colours)
    for (FilterMode mode : {FilterMode::Red, FilterMode::Green, FilterMode::Blue, FilterMode::Hue,
                            FilterMode::Saturation, FilterMode::Value})
      for (float amount : {-0.5f, 0.25f}) {
        const Color out = filter_color(in, mode, amount, 1.0f);
        EXPECT_TRUE(std::isfinite(out.r) && std::isfinite(out.g) && std::isfinite(out.b) && std::isfinite(out.a))
            << "mode " << static_cast<int>(mode) << " amount " << amount << " on (" << in.r << ", " << in.g << ", "
            << in.b << ", " << in.a << "): (" << out.r << ", " << out.g << ", " << out.b << ")";
        // Compared exactly: these alphas lie within 0 to 1, so no mode may alter them, not even by
        // rounding.
        EXPECT_EQ(out.a, in.a);
      }
  // Straight white far past 1 at half alpha: its value clamps to 1.
  expect_near(filter_color({kMax, kMax, kMax, 0.5f}, FilterMode::Value, 0.0f, 1.0f), {0.5f, 0.5f, 0.5f, 0.5f},
              "the largest float at half alpha");
}

// The strength is the distance divided by a quarter of the width, clamped to -1 to 1. At width 200
// a quarter is 50 pixels, so 100 to 75 gives -25 / 50 = -0.5, and 100 to 900 stops at 1.
TEST(FilterStrength, AQuarterOfTheWidthIsFullStrength) {
  struct Case {
    // Either end may be absent, as before a press; the strength is then 0.
    std::optional<float> start, current;
    std::int32_t width;
    float want;
  };
  const Case cases[] = {
      {100, 150, 200, 1.0f},    {100, 75, 200, -0.5f}, {100, 900, 200, 1.0f}, {100, -900, 200, -1.0f},
      {100, 100, 200, 0.0f},    {std::nullopt, 10, 200, 0.0f}, {5, std::nullopt, 200, 0.0f},
      {0, 10, 0, 0.0f},  // a viewport without width never divides by zero
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(filter_strength(c.start, c.current, c.width), c.want);
}

TEST(FilterTool, PreviewsTheDragAndCommitsEveryTexelAsOneStep) {
  fixture::QuadScene scene;
  const Color grey{0.2f, 0.2f, 0.2f, 1};
  scene.fill_layer(grey);
  // The preview gets the same grey as the layer, so both start from red 0.2 and can be checked
  // against the same numbers.
  for (std::uint64_t y = 0; y < 16; ++y)
    for (std::uint64_t x = 0; x < 16; ++x) scene.preview().set_pixel(x, y, grey);
  history::History history;
  ToolContext context = scene.context();
  context.history = &history;
  ToolSteps steps;
  Tool tool = build_tool(ToolOptions::of_kind(8));  // red
  // Without a minimum interval the drag is drawn even though it follows the press at once.
  std::get<FilterTool>(tool).throttle.min_interval = {};

  dispatch_tool_step(tool, context, pointer(4, 8, PointerPhase::Press), steps);
  EXPECT_NEAR(scene.preview().get_pixel(5, 5).r, 0.2f, 1.0f / 255) << "no movement, no change";
  // Two pixels of a 16 pixel width: 2 / (16 / 4) = 0.5, so red goes from 0.2 to 0.7.
  dispatch_tool_step(tool, context, pointer(6, 8, PointerPhase::Drag), steps);  // +W/8: half strength
  EXPECT_NEAR(scene.preview().get_pixel(5, 5).r, 0.7f, 1.0f / 255);
  EXPECT_TRUE(scene.preview_changed);
  // Two texels of a uniformly grey layer still agree, so the drag has not touched the one under
  // the preview pixel.
  EXPECT_EQ(scene.canvas_of(1).get_pixel(5, 5), scene.canvas_of(1).get_pixel(0, 0)) << "the layer waits";

  // The strength is measured from the press, not from the last drag: 4 / 4 = 1, and 0.2 + 1 is
  // clamped to 1 for every texel.
  auto result = dispatch_tool_step(tool, context, pointer(8, 8, PointerPhase::Release), steps);  // +W/4
  ASSERT_TRUE(result.finished);
  ASSERT_TRUE(result.recorder);
  EXPECT_FALSE(std::get<FilterTool>(tool).drag_start_x) << "cleared after the commit";
  for (std::uint64_t y = 0; y < 16; ++y)
    for (std::uint64_t x = 0; x < 16; ++x) ASSERT_EQ(scene.canvas_of(1).get_pixel(x, y).r, 1.0f) << x << "," << y;

  history.push(std::move(result.recorder));
  // The model is taken out of the scene here, so the layer is read through `model` from now on,
  // and undo and redo act on that model.
  model::Model model = scene.take_model();
  history::HistoryTarget target{model};
  ASSERT_TRUE(history.undo(1, target));
  // Storage 1 is the colour canvas. The reference is used again after the redo, so it must stay
  // valid across that step.
  const auto& canvas = *model.texture_sets[0].layers[0].domain_storages[1].canvas();
  EXPECT_NEAR(canvas.get_pixel(7, 3).r, 0.2f, 1.0f / 255) << "undo restores the colours";
  ASSERT_TRUE(history.redo(1, target));
  EXPECT_EQ(canvas.get_pixel(7, 3).r, 1.0f) << "redo filters again";
}

}  // namespace
}  // namespace core::state::tool
