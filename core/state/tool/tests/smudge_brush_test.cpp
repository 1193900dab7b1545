#include "core/state/tool/smudge_brush.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "commit_tools_fixtures.hpp"
#include "core/model/model.hpp"
#include "core/state/history/history.hpp"
#include "core/state/tool/smooth_smudge_stroke.hpp"

namespace core::state::tool {
namespace {

using fixture::pointer;
using model::layer::Color;
using model::layer::PixelKind;

TEST(SmudgeJitter, ColourAmounts) {
  const Color c{0.3f, 0.2f, 0.1f, 0.5f};
  BrushJitter jitter;
  jitter.hue.set(0.5f);
  EXPECT_EQ(smudge_jitter_color(c, jitter, 7), c) << "jitter off";
  jitter.enabled.set(true);
  jitter.hue.set(0.0f);
  jitter.size.set(1.0f);
  EXPECT_EQ(smudge_jitter_color(c, jitter, 7), c) << "no colour amount: no HSV round trip";
  jitter.value.set(0.2f);
  EXPECT_EQ(smudge_jitter_color({0, 0, 0, 0}, jitter, 7), (Color{0, 0, 0, 0}));
  // Only the value moves, within the amount, by the same offset for every
  // texel of a dab: the straight colour keeps its hue and saturation.
  const Color out = smudge_jitter_color(c, jitter, 7);
  EXPECT_EQ(out, smudge_jitter_color(c, jitter, 7));
  EXPECT_EQ(out.a, 0.5f);
  const float v = out.r / out.a;
  EXPECT_NEAR(v, 0.6f, 0.2f + 1e-6f);
  EXPECT_NEAR(out.g / out.r, 2.0f / 3, 1e-5f);
  EXPECT_NEAR(out.b / out.r, 1.0f / 3, 1e-5f);
}

// What a smooth or smudge dab leaves at a texel is finite from finite
// colours: a mix past a float's reach is held at the largest float of its
// sign, and under alpha lock a colour whose alpha is too small to divide it
// by is put at the old alpha as it is held (0.5 over 1e-40 is 0.5).
TEST(SmearedTexel, FiniteColoursGiveFiniteTexels) {
  constexpr float kMax = std::numeric_limits<float>::max();
  struct Row {
    const char* name;
    Color picked, old;
    float weight;
    bool alpha_lock;
    Color want;
  };
  const Row rows[] = {
      {"ordinary mix", {0.2f, 0.4f, 0.6f, 1}, {0.6f, 0.4f, 0.2f, 0.5f}, 0.5f, false, {0.4f, 0.4f, 0.4f, 0.75f}},
      {"ordinary mix under alpha lock", {0.2f, 0.4f, 0.6f, 1}, {0.6f, 0.4f, 0.2f, 0.5f}, 0.5f, true,
       {0.4f / 1.5f, 0.4f / 1.5f, 0.4f / 1.5f, 0.5f}},
      {"the largest floats mixed", {kMax, -kMax, kMax, 1}, {kMax, -kMax, kMax, 1}, 0.3f, false,
       {kMax, -kMax, kMax, 1}},
      // The mix is the largest float at alpha 0.5; put at alpha 1 it doubles.
      {"the largest float at half alpha under alpha lock", {kMax, -kMax, 0, 0.5f}, {0, 0, 0, 1}, 1.0f, true,
       {kMax, -kMax, 0, 1}},
      {"0.5 over alpha 1e-40 under alpha lock", {0.5f, 0.5f, 0.5f, 1e-40f}, {0, 0, 0, 1}, 1.0f, true,
       {0.5f, 0.5f, 0.5f, 1}},
      {"no alpha left under alpha lock", {0.2f, 0.2f, 0.2f, 0}, {0, 0, 0, 0.5f}, 1.0f, true, {0, 0, 0, 0.5f}},
  };
  for (const Row& r : rows) {
    const Color got = smeared_texel(r.picked, r.old, r.weight, r.alpha_lock);
    EXPECT_TRUE(std::isfinite(got.r) && std::isfinite(got.g) && std::isfinite(got.b) && std::isfinite(got.a))
        << r.name;
    EXPECT_NEAR(got.r, r.want.r, 1e-6f * std::max(1.0f, std::fabs(r.want.r))) << r.name;
    EXPECT_NEAR(got.g, r.want.g, 1e-6f * std::max(1.0f, std::fabs(r.want.g))) << r.name;
    EXPECT_NEAR(got.b, r.want.b, 1e-6f * std::max(1.0f, std::fabs(r.want.b))) << r.name;
    EXPECT_EQ(got.a, r.want.a) << r.name;
  }
}

TEST(SmudgeJitter, ColoursPastTheFloatRangeStayFinite) {
  constexpr float kMax = std::numeric_limits<float>::max();
  BrushJitter jitter;
  jitter.enabled.set(true);
  jitter.hue.set(0.3f);
  jitter.saturation.set(0.2f);
  jitter.value.set(0.2f);
  for (const Color c : {Color{kMax, kMax, kMax, 0.5f}, Color{kMax, -kMax, 0.0f, 0.5f}, Color{1e30f, 0, 0, 0.001f}}) {
    const Color out = smudge_jitter_color(c, jitter, 7);
    EXPECT_TRUE(std::isfinite(out.r) && std::isfinite(out.g) && std::isfinite(out.b)) << c.r << ", " << c.g;
    EXPECT_EQ(out.a, c.a);
  }
}

// The layer red left of column 8 and blue from it on; the screen shows it.
struct SmudgeScene : fixture::QuadScene {
  SmudgeScene() : QuadScene(PixelKind::Rgba32F) {
    build_hierarchy();
    auto c = *paint;
    c.brush_radius[0] = Tracked<float>(0.2f);
    c.view_projections[0] = views[0].projection * views[0].view;
    paint = std::make_shared<PaintContext>(std::move(c));
    for (std::uint64_t y = 0; y < 16; ++y)
      for (std::uint64_t x = 0; x < 16; ++x) {
        const Color colour = x < 8 ? Color{1, 0, 0, 1} : Color{0, 0, 1, 1};
        canvas_of(1).set_pixel(x, y, colour);
        preview().set_pixel(x, y, colour);
      }
  }
};

ToolPointerSample pressed(float x, float y, PointerPhase phase) {
  ToolPointerSample s = pointer(x, y, phase);
  s.pressure = 1.0f;
  return s;
}

TEST(SmudgeBrush, AClickChangesNothing) {
  SmudgeScene scene;
  ToolContext context = scene.context();
  context.camera = &scene.camera;
  ToolSteps steps;
  Tool tool = build_tool(ToolOptions::of_kind(3));
  dispatch_tool_step(tool, context, pressed(8, 8, PointerPhase::Press), steps);
  auto result = dispatch_tool_step(tool, context, pressed(8, 8, PointerPhase::Release), steps);
  ASSERT_TRUE(result.recorder);
  EXPECT_EQ(scene.canvas_of(1).get_pixel(8, 8), (Color{0, 0, 1, 1}));
  EXPECT_EQ(scene.canvas_of(1).get_pixel(7, 8), (Color{1, 0, 0, 1}));
}

TEST(SmudgeBrush, DragsPaintAlongTheStrokeAsOneStep) {
  SmudgeScene scene;
  history::History history;
  ToolContext context = scene.context();
  context.camera = &scene.camera;
  ToolSteps steps;
  Tool tool = build_tool(ToolOptions::of_kind(3));
  dispatch_tool_step(tool, context, pressed(4, 8, PointerPhase::Press), steps);
  for (float x = 5; x <= 12; x += 1) dispatch_tool_step(tool, context, pressed(x, 8, PointerPhase::Drag), steps);
  auto result = dispatch_tool_step(tool, context, pressed(12, 8, PointerPhase::Release), steps);
  ASSERT_TRUE(result.recorder);
  const Color dragged = scene.canvas_of(1).get_pixel(9, 8);
  EXPECT_GT(dragged.r, 0.2f) << "red dragged into the blue";
  EXPECT_NEAR(dragged.r + dragged.b, 1.0f, 1e-4f) << "a mix of the two";
  EXPECT_EQ(scene.canvas_of(1).get_pixel(9, 0), (Color{0, 0, 1, 1})) << "away from the stroke";
  EXPECT_EQ(scene.preview().get_pixel(9, 8), dragged) << "the screen shows the smudged layer";

  history.push(std::move(result.recorder));
  model::Model model = scene.take_model();
  history::HistoryTarget target{model};
  ASSERT_TRUE(history.undo(1, target));
  EXPECT_EQ(model.texture_sets[0].layers[0].domain_storages[1].canvas()->get_pixel(9, 8), (Color{0, 0, 1, 1}));
}

}  // namespace
}  // namespace core::state::tool
