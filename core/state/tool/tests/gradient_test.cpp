/*
 * Tests the gradient from its formulas to the committed layer. gradient_value places a point on
 * the ramp between two gradient points, 1 at the start and 0 at the end for a linear or radial
 * shape, and gradient_factor then applies repeats and hardness. The tool collects the start and
 * the end from pointer steps, draws the ramp into the preview while dragging, and writes it to the
 * texels at the release. The final test compares those two results pixel by pixel.
 */
#include "core/state/tool/gradient.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "commit_tools_fixtures.hpp"
#include "cylinder_fixtures.hpp"
#include "core/model/model.hpp"
#include "core/state/history/history.hpp"

namespace core::state::tool {
namespace {

using fixture::pointer;
using mathlib::Vec2;
using mathlib::Vec3;

// Sets only the pointer and leaves the hit flag at its default, so the point serves viewport space
// but counts as a miss in scene space.
GradientPoint at_pointer(Vec2 p) {
  GradientPoint g;
  g.pointer = p;
  return g;
}
// Sets what scene space needs, a position and a normal with both flags on; the pointer keeps its
// default, as these tests do not use it.
GradientPoint on_surface(Vec3 position, Vec3 normal) {
  GradientPoint g;
  g.hit = g.has_normal = true;
  g.position = position;
  g.normal = normal;
  return g;
}

// A 101 x 101 view whose projection is the identity: world (x, y) lands on
// pixel ((x + 1) x 50, (1 - y) x 50).
const ViewProjection kView{mathlib::Mat4::identity(), {101, 101}};
// The inverse of kView's mapping at z = 0: pixel (50, 50) gives world (0, 0), and pixel (90, 50)
// gives (0.8, 0).
Vec3 world_of_pixel(float px, float py) { return {px / 50.0f - 1.0f, 1.0f - py / 50.0f, 0.0f}; }

TEST(GradientValue, ViewportShapes) {
  // The ramp is 40 pixels long and runs to the right. Pixel (70, 50) is 20 along it, 1 - 20 / 40 =
  // 0.5, and (50, 60) is 10 from the start, so the radial value is 1 - 10 / 40 = 0.75.
  const GradientPoint s = at_pointer({50, 50}), e = at_pointer({90, 50});
  struct Case {
    const char* name;
    GradientShape shape;
    Vec2 pixel;
    float want;
  };
  // The angular shape is 0.5 toward the end point and grows clockwise on the screen, a quarter
  // turn adding 0.25. It jumps between 1 and 0 on the ray opposite the end, so the two cases by
  // that ray sit half a pixel to either side of it. Half a pixel at 30 pixels' distance shifts the
  // value by under 0.003, well inside the 0.01 tolerance.
  const Case cases[] = {
      {"linear at the start", GradientShape::Linear, {50, 50}, 1.0f},
      {"linear behind the start", GradientShape::Linear, {20, 50}, 1.0f},
      {"linear half way", GradientShape::Linear, {70, 50}, 0.5f},
      {"linear at the end", GradientShape::Linear, {90, 50}, 0.0f},
      {"linear ignores the side", GradientShape::Linear, {70, 10}, 0.5f},
      {"radial at a quarter", GradientShape::Radial, {50, 60}, 0.75f},
      {"radial beyond the radius", GradientShape::Radial, {50, 95}, 0.0f},
      {"angular toward the end", GradientShape::Angular, {80, 50}, 0.5f},
      {"angular just below the left ray", GradientShape::Angular, {20, 50.5f}, 1.0f},
      {"angular just above the left ray", GradientShape::Angular, {20, 49.5f}, 0.0f},
      {"angular below the start", GradientShape::Angular, {50, 80}, 0.75f},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(gradient_value(c.shape, GradientSpace::Viewport, world_of_pixel(c.pixel.x, c.pixel.y), kView, s, e),
                c.want, 0.01f)
        << c.name;
}

TEST(GradientValue, DegenerateRampsAndSceneSpace) {
  // Used as both start and end, this gives a ramp of zero length, where a division by the length
  // has no meaning. Each shape then returns a fixed value wherever the point lies.
  const GradientPoint p = at_pointer({50, 50});
  const Vec3 anywhere = world_of_pixel(10, 10);
  for (auto [shape, want] : {std::pair{GradientShape::Linear, 0.0f}, {GradientShape::Radial, 0.0f},
                             {GradientShape::Angular, 1.0f}}) {
    EXPECT_EQ(gradient_value(shape, GradientSpace::Viewport, anywhere, kView, p, p), want) << "released at the press";
    // This ramp has length on the screen, but neither end hit the surface, so scene space falls
    // back to the same fixed values.
    EXPECT_EQ(gradient_value(shape, GradientSpace::Scene, anywhere, kView, p, at_pointer({90, 50})), want)
        << "scene space without hits";
  }
  // A ramp of length 2 along x on a surface facing +z. Linear uses only the distance along it, 1 -
  // 0.5 / 2 = 0.75 despite y = 3, and radial gives 1 - 1 / 2 = 0.5. The angle is taken about the
  // normal: -y is a quarter turn back from the end, 0.5 - 0.25 = 0.25.
  const GradientPoint s = on_surface({0, 0, 0}, {0, 0, 1}), e = on_surface({2, 0, 0}, {0, 0, 1});
  EXPECT_NEAR(gradient_value(GradientShape::Linear, GradientSpace::Scene, {0.5f, 3, 0}, kView, s, e), 0.75f, 1e-6f);
  EXPECT_NEAR(gradient_value(GradientShape::Radial, GradientSpace::Scene, {0, 1, 0}, kView, s, e), 0.5f, 1e-6f);
  EXPECT_NEAR(gradient_value(GradientShape::Angular, GradientSpace::Scene, {0, -1, 0}, kView, s, e), 0.25f, 1e-6f);
  // With the start's normal parallel to the ramp, the ramp has no direction left in the plane
  // across the normal to measure an angle from, and the result is the neutral 0.5. The end's
  // normal is still +z, which shows that the start's normal decides.
  const GradientPoint upright = on_surface({0, 0, 0}, {1, 0, 0});  // normal along the ramp
  EXPECT_EQ(gradient_value(GradientShape::Angular, GradientSpace::Scene, {0, 1, 0}, kView, upright, e), 0.5f);
}

TEST(GradientFactor, RepeatsModesAndHardness) {
  auto module = [](std::uint32_t repeat, GradientRepeatMode mode, float hardness) {
    GradientModule m;
    m.repeat.set(repeat);
    m.mode.set(mode);
    m.hardness.set(hardness);
    return m;
  };
  struct Case {
    const char* name;
    GradientModule m;
    float t, want;
  };
  // With repeat 0 the value passes unchanged, even at hardness 1. Loop keeps the fractional part
  // of t x repeat, so t = 1 wraps to 0. Ping-pong rises over one repeat and falls over the next:
  // 0.75 x 2 = 1.5 is half way down, 0.5. Hardness mixes the ramp with a step at 0.5: for 0.6 at
  // half hardness, 0.5 x 0.6 + 0.5 x 1 = 0.8.
  const Case cases[] = {
      {"plain ramp", module(0, GradientRepeatMode::Loop, 1.0f), 0.3f, 0.3f},
      {"loop wraps the start to 0", module(1, GradientRepeatMode::Loop, 0), 1.0f, 0.0f},
      {"loop just in front of the start", module(1, GradientRepeatMode::Loop, 0), 0.99f, 0.99f},
      {"loop at the end", module(1, GradientRepeatMode::Loop, 0), 0.0f, 0.0f},
      {"ping-pong end", module(2, GradientRepeatMode::PingPong, 0), 0.0f, 0.0f},
      {"ping-pong middle", module(2, GradientRepeatMode::PingPong, 0), 0.5f, 1.0f},
      {"ping-pong falling", module(2, GradientRepeatMode::PingPong, 0), 0.75f, 0.5f},
      {"ping-pong start", module(2, GradientRepeatMode::PingPong, 0), 1.0f, 0.0f},
      {"hard below the middle", module(1, GradientRepeatMode::Loop, 1), 0.49f, 0.0f},
      {"hard from the middle", module(1, GradientRepeatMode::Loop, 1), 0.5f, 1.0f},
      {"half hard", module(1, GradientRepeatMode::Loop, 0.5f), 0.6f, 0.8f},
  };
  for (const Case& c : cases) EXPECT_NEAR(gradient_factor(c.m, c.t), c.want, 1e-5f) << c.name;
}

TEST(GradientTool, PointsComeFromThePickRecordsStartFirst) {
  fixture::QuadScene scene;
  GradientTool tool;
  const SurfaceView surface = SurfaceView::of(scene.surface);
  // The first call fills the start; later calls fill the end and replace an earlier one, as the
  // third call below does.
  set_gradient_point(tool, scene.views, surface, 3.5f, 4.5f);
  ASSERT_TRUE(tool.start);
  EXPECT_FALSE(tool.end);
  EXPECT_TRUE(tool.start->hit);
  EXPECT_NEAR(tool.start->position.x, 3.5f / 16, 1e-6f);
  EXPECT_NEAR(tool.start->normal.z, 1.0f, 1e-6f);
  // In a 16 pixel wide view, column 16 of row 2 would be index 2 x 16 + 16 = 48, the first pixel
  // of row 3. The column must therefore be checked before the index is formed.
  set_gradient_point(tool, scene.views, surface, 16.5f, 2.0f);  // past the right edge: no hit, no wrap
  ASSERT_TRUE(tool.end);
  EXPECT_FALSE(tool.end->hit);
  // The pointer is kept even on a miss, because a viewport ramp needs nothing else.
  EXPECT_EQ(tool.end->pointer, (Vec2{16.5f, 2.0f}));
  set_gradient_point(tool, {}, surface, 1, 1);
  EXPECT_FALSE(tool.end->hit) << "no view: no hit";

  // Negates x and leaves y and z alone, the mirror across the plane x = 0.
  const float flip_x[16] = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const GradientPoint mirrored = mirror_gradient_point(*tool.start, mathlib::Mat4::from_cols_array(flip_x));
  EXPECT_NEAR(mirrored.position.x, -3.5f / 16, 1e-6f);
  EXPECT_EQ(mirrored.pointer, tool.start->pointer) << "the pointer is not mirrored";
}

TEST(GradientTool, CommitsTheRampAsOneUndoableStep) {
  fixture::QuadScene scene;
  history::History history;
  ToolContext context = scene.context();
  context.history = &history;
  ToolSteps steps;
  Tool tool = build_tool(ToolOptions::of_kind(4));  // linear, viewport space
  dispatch_tool_step(tool, context, pointer(0, 8, PointerPhase::Press), steps);
  EXPECT_EQ(scene.preview().get_pixel(2, 8).r, 0.0f) << "no end yet: nothing drawn";
  // Lifted after the press and before the drag, so that the drag is drawn however soon it follows.
  std::get<GradientTool>(tool).throttle.min_interval = {};
  // The ramp now runs from column 0 to 15, which puts pixel 2 at about 1 - 2 / 15 = 0.87.
  dispatch_tool_step(tool, context, pointer(15, 8, PointerPhase::Drag), steps);
  EXPECT_GT(scene.preview().get_pixel(2, 8).r, 0.8f);
  auto result = dispatch_tool_step(tool, context, pointer(15, 8, PointerPhase::Release), steps);
  ASSERT_TRUE(result.recorder);
  // Above any value the ramp can take, so the first texel passes the comparison.
  float last = 2.0f;
  for (std::uint64_t x = 0; x < 16; ++x) {
    // Row 5 lies off the dragged line at y = 8; a linear ramp depends only on the distance along
    // it, so the fall is the same there.
    const float r = scene.canvas_of(1).get_pixel(x, 5).r;
    EXPECT_LE(r, last) << "falls from start to end at " << x;
    last = r;
  }
  EXPECT_GT(scene.canvas_of(1).get_pixel(0, 5).r, 0.9f);
  EXPECT_LT(scene.canvas_of(1).get_pixel(15, 5).r, 0.1f);

  history.push(std::move(result.recorder));
  model::Model model = scene.take_model();
  history::HistoryTarget target{model};
  ASSERT_TRUE(history.undo(1, target));
  // The layer held no red before the gesture, so one undo step brings the texel back from over 0.9
  // to 0.
  EXPECT_EQ(model.texture_sets[0].layers[0].domain_storages[1].canvas()->get_pixel(0, 5).r, 0.0f);
}

// The texture wraps at u = 0 / 1 down the cylinder's front; the padding
// skirt beyond each end of the UVs lies over the texels at the other end.
// A linear ramp in viewport space from the top of the screen to the bottom
// is committed into every texel as the preview showed it at the pixel over
// that texel: once, with the surface point's own coverage, on both sides of
// the seam (a texel blended twice would be brighter than its neighbours).
TEST(GradientTool, TheCommitEqualsThePreviewOnBothSidesOfAUvSeam) {
  fixture::CylinderScene scene;
  ToolContext context = scene.context();
  ToolSteps steps;
  Tool tool = build_tool(ToolOptions::of_kind(4));  // linear, viewport space
  std::get<GradientTool>(tool).throttle.min_interval = {};
  dispatch_tool_step(tool, context, pointer(32, 14, PointerPhase::Press), steps);
  dispatch_tool_step(tool, context, pointer(32, 50, PointerPhase::Drag), steps);
  // A copy, not a reference, so the comparison uses the preview as it stood before the release
  // step ran.
  const model::layer::CanvasStorage preview = scene.preview();
  ASSERT_TRUE(dispatch_tool_step(tool, context, pointer(32, 50, PointerPhase::Release), steps).recorder);

  int compared = 0, left_of_seam = 0, right_of_seam = 0, differing = 0;
  for (int j = 0; j < fixture::CylinderScene::kSize; ++j)
    for (int i = 0; i < fixture::CylinderScene::kSize; ++i) {
      const ToolBlitPixel& p = scene.views[0].pixels[static_cast<std::size_t>(i + j * fixture::CylinderScene::kSize)];
      // Pixels beside the cylinder have no surface point and so no texel to compare.
      if (!p.has_triangle()) continue;
      // uv runs from 0 to 1 over a 64 x 64 layer, so u = 0.99 gives column 63 and u = 0.01 column
      // 0: neighbours on the surface, at opposite edges of the texture.
      const auto column = static_cast<std::uint64_t>(p.uv.x * 64), row = static_cast<std::uint64_t>(p.uv.y * 64);
      const model::layer::Color shown = preview.get_pixel(static_cast<std::uint64_t>(i), static_cast<std::uint64_t>(j));
      const model::layer::Color committed = scene.canvas_of(1).get_pixel(column, row);
      ++compared;
      if (column < 4) ++right_of_seam;
      if (column >= 60) ++left_of_seam;
      // A texel blended twice would stand out clearly: coverage 0.4 would become 1 - 0.6 x 0.6 =
      // 0.64, far beyond this tolerance.
      if (std::abs(committed.a - shown.a) > 1e-4f || std::abs(committed.r - shown.r) > 1e-4f) {
        // Counts each mismatch but prints only the first eight, so a broad failure stays readable
        // and the total below is still complete.
        if (++differing <= 8)
          ADD_FAILURE() << "pixel (" << i << ", " << j << ") over texel (" << column << ", " << row << "): preview "
                        << shown.a << ", committed " << committed.a;
      }
    }
  EXPECT_EQ(differing, 0) << "of " << compared << " pixels";
  // The lower bounds keep the test from passing on nothing: the view must show enough surface, and
  // enough of it in the four columns on either side of the seam.
  EXPECT_GT(compared, 1000);
  EXPECT_GT(left_of_seam, 50) << "pixels over the texels just left of the seam";
  EXPECT_GT(right_of_seam, 50) << "pixels over the texels just right of the seam";
}

}  // namespace
}  // namespace core::state::tool
