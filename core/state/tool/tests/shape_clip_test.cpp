#include "core/state/tool/shape_clip.hpp"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "commit_tools_fixtures.hpp"
#include "cylinder_fixtures.hpp"
#include "core/model/model.hpp"
#include "core/state/history/history.hpp"
#include "core/state/tool/commit_tools.hpp"
#include "core/state/tool/viewport_shape.hpp"

namespace core::state::tool {
namespace {

using fixture::pointer;
using mathlib::Vec2;

TEST(ShapeClip, InsideByTheEvenOddRule) {
  const std::vector<Vec2> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  // A five-pointed star drawn through itself: its centre pentagon is
  // covered twice and lies outside.
  const std::vector<Vec2> star{{50, 0}, {79, 90}, {2, 35}, {98, 35}, {21, 90}};
  struct Case {
    const char* name;
    const std::vector<Vec2>& outline;
    std::optional<Vec2> point;
    bool want;
  };
  const std::vector<Vec2> two{{0, 0}, {10, 10}};
  const Case cases[] = {
      {"inside the square", square, Vec2{5, 5}, true},
      {"outside the square", square, Vec2{15, 5}, false},
      {"on the top edge, inside its span", square, Vec2{5, 0}, true},
      {"on the bottom edge", square, Vec2{5, 10}, false},
      {"no pixel position", square, std::nullopt, false},
      {"a star's point", star, Vec2{50, 10}, true},
      {"the star's centre", star, Vec2{50, 50}, false},
      {"two points contain nothing", two, Vec2{5, 5}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(outline_contains(c.outline, c.point), c.want) << c.name;
}

TEST(ShapeClip, CullingKeepsTrianglesNearTheOutline) {
  fixture::QuadScene scene;  // triangle 0: pixels above the diagonal (y <= x), 1 below
  const SurfaceView surface = SurfaceView::of(scene.surface);
  const ViewProjection view = *view_projection_of(scene.views, 0);
  const std::vector<std::uint32_t> both{0, 1};
  EXPECT_EQ(cull_to_outline(both, surface, view, std::vector<Vec2>{{1, 1}, {14, 1}, {14, 14}}),
            (std::vector<std::uint32_t>{0, 1}));
  // Right of the quad's screen box (x up to 15): touching at x = 15 is not an
  // overlap.
  EXPECT_TRUE(cull_to_outline(both, surface, view, std::vector<Vec2>{{15, 0}, {20, 0}, {20, 5}}).empty());
  EXPECT_EQ(cull_to_outline(both, surface, view, std::vector<Vec2>{{14.5f, 0}, {20, 0}, {20, 5}}),
            (std::vector<std::uint32_t>{0, 1}));
  // A projection that puts every corner on the camera plane keeps them all.
  ViewProjection flat = view;
  flat.matrix.cols[3].w = 0.0f;
  EXPECT_EQ(cull_to_outline(both, surface, flat, std::vector<Vec2>{{100, 100}, {120, 100}, {120, 120}}),
            (std::vector<std::uint32_t>{0, 1}));
}

TEST(ShapeClip, LassoPointsComeMoreThanSixPixelsApart) {
  ShapeClipTool tool;
  add_shape_point(tool, {0, 0});
  add_shape_point(tool, {6.0f, 0});
  EXPECT_EQ(tool.shape.lasso_points.size(), 1u) << "6.0 is not enough";
  add_shape_point(tool, {6.01f, 0});
  EXPECT_EQ(tool.shape.lasso_points.size(), 2u);
  // A two-point shape moves the end of its drag, and has none before a press.
  tool.shape.shape.set(ViewportShapeKind::Rectangle);
  add_shape_point(tool, {3, 4});
  EXPECT_FALSE(tool.shape.drag);
  tool.shape.drag = ShapeDrag{{1, 1}, {1, 1}};
  add_shape_point(tool, {3, 4});
  EXPECT_EQ(tool.shape.drag->start, (Vec2{1, 1}));
  EXPECT_EQ(tool.shape.drag->end, (Vec2{3, 4}));
  EXPECT_EQ(tool.shape.lasso_points.size(), 2u);
}

// A square lasso from pixel (4, 4) to (11, 11) over the quad.
void draw_square(Tool& tool, const ToolContext& context, ToolSteps& steps, history::History& history) {
  std::get<ShapeClipTool>(tool).throttle.min_interval = {};
  dispatch_tool_step(tool, context, pointer(4, 4, PointerPhase::Press), steps);
  dispatch_tool_step(tool, context, pointer(11, 4, PointerPhase::Drag), steps);
  dispatch_tool_step(tool, context, pointer(11, 11, PointerPhase::Drag), steps);
  auto result = dispatch_tool_step(tool, context, pointer(4, 11, PointerPhase::Release), steps);
  ASSERT_TRUE(result.recorder);
  history.push(std::move(result.recorder));
}

TEST(ShapeClip, PaintsInsideTheLassoAndUndoes) {
  fixture::QuadScene scene;
  history::History history;
  ToolContext context = scene.context();
  ToolSteps steps;
  Tool tool = build_tool(ToolOptions::of_kind(5));
  std::get<ShapeClipTool>(tool).throttle.min_interval = {};
  dispatch_tool_step(tool, context, pointer(4, 4, PointerPhase::Press), steps);
  dispatch_tool_step(tool, context, pointer(11, 4, PointerPhase::Drag), steps);
  dispatch_tool_step(tool, context, pointer(11, 11, PointerPhase::Drag), steps);
  EXPECT_EQ(scene.preview().get_pixel(8, 6).r, 1.0f) << "the preview shows the triangle drawn so far";
  EXPECT_EQ(scene.preview().get_pixel(6, 8).r, 0.0f);
  auto result = dispatch_tool_step(tool, context, pointer(4, 11, PointerPhase::Release), steps);
  ASSERT_TRUE(result.recorder);
  EXPECT_EQ(std::get<ShapeClipTool>(tool).outline.size(), 4u);
  // Texel (i, j) projects to pixel ((i + 0.5) x 15 / 16, ...): inside for
  // i and j from 4 (4.22) to 11 (10.78).
  for (std::uint64_t y = 0; y < 16; ++y)
    for (std::uint64_t x = 0; x < 16; ++x) {
      const bool inside = x >= 4 && x <= 11 && y >= 4 && y <= 11;
      EXPECT_EQ(scene.canvas_of(1).get_pixel(x, y).r, inside ? 1.0f : 0.0f) << x << "," << y;
    }
  history.push(std::move(result.recorder));
  model::Model model = scene.take_model();
  history::HistoryTarget target{model};
  ASSERT_TRUE(history.undo(1, target));
  EXPECT_EQ(model.texture_sets[0].layers[0].domain_storages[1].canvas()->get_pixel(8, 8).r, 0.0f);
}

TEST(ShapeClip, EraseTakesColourOutInsideTheShape) {
  fixture::QuadScene scene;
  scene.fill_layer({0, 0, 1, 1});
  history::History history;
  ToolOptions options = ToolOptions::of_kind(5);
  options.get_if<ShapeClipOptions>()->surface_paint_kernel.surface_operation.set(SurfaceOperation::Erase);
  Tool tool = build_tool(options);
  ToolSteps steps;
  draw_square(tool, scene.context(), steps, history);
  EXPECT_EQ(scene.canvas_of(1).get_pixel(8, 8).a, 0.0f);
  EXPECT_EQ(scene.canvas_of(1).get_pixel(1, 1), (model::layer::Color{0, 0, 1, 1}));
}

// Each two-point shape clips to its own outline: pressed at its start,
// dragged to its end and released there. Texel (i, j) lies at pixel
// ((i + 0.5) x 15 / 16, (j + 0.5) x 15 / 16); the probes lie well inside or
// well outside the shape (the circle's corners, the star's notches and the
// diamond's corners fall inside the drag's box but outside the shape).
TEST(ShapeClip, TwoPointShapesClipToTheirOutlines) {
  using Texel = std::array<std::uint64_t, 2>;
  struct Row {
    const char* name;
    ViewportShapeKind kind;
    std::uint32_t corners;
    Vec2 start, end;
    std::vector<Texel> inside, outside;
  };
  const Row rows[] = {
      {"rectangle", ViewportShapeKind::Rectangle, 5, {4, 4}, {11, 11}, {{8, 8}, {4, 4}, {11, 11}},
       {{3, 8}, {12, 8}, {8, 12}}},
      {"rectangle of no size", ViewportShapeKind::Rectangle, 5, {8, 8}, {8, 8}, {}, {{8, 8}}},
      // Radius 5 around (8, 8).
      {"circle", ViewportShapeKind::Circle, 5, {8, 8}, {13, 8}, {{8, 8}, {12, 8}, {8, 4}},
       {{12, 12}, {14, 8}, {3, 3}}},
      // Tips at radius 6, the first straight up; notches at radius 3 at
      // -54 and -126 degrees.
      {"five-pointed star", ViewportShapeKind::Star, 5, {8, 8}, {8, 2}, {{8, 8}, {8, 3}}, {{11, 4}, {5, 4}}},
      // Corners (8, 2), (14, 8), (8, 14), (2, 8): |dx| + |dy| <= 6.
      {"diamond", ViewportShapeKind::Polygon, 4, {8, 8}, {8, 2}, {{8, 8}, {8, 3}, {10, 8}}, {{11, 4}, {12, 12}}},
  };
  for (const Row& row : rows) {
    fixture::QuadScene scene;
    ToolOptions options = ToolOptions::of_kind(5);
    options.get_if<ShapeClipOptions>()->viewport_shape.shape.set(row.kind);
    options.get_if<ShapeClipOptions>()->viewport_shape.point_count.set(row.corners);
    Tool tool = build_tool(options);
    std::get<ShapeClipTool>(tool).throttle.min_interval = {};
    ToolSteps steps;
    ToolContext context = scene.context();
    dispatch_tool_step(tool, context, pointer(row.start.x, row.start.y, PointerPhase::Press), steps);
    dispatch_tool_step(tool, context, pointer(row.end.x, row.end.y, PointerPhase::Drag), steps);
    const auto result = dispatch_tool_step(tool, context, pointer(row.end.x, row.end.y, PointerPhase::Release), steps);
    EXPECT_EQ(static_cast<bool>(result.recorder), !row.inside.empty()) << row.name << ": a step when it paints";
    for (const Texel& t : row.inside)
      EXPECT_EQ(scene.canvas_of(1).get_pixel(t[0], t[1]).r, 1.0f) << row.name << " " << t[0] << "," << t[1];
    for (const Texel& t : row.outside)
      EXPECT_EQ(scene.canvas_of(1).get_pixel(t[0], t[1]).r, 0.0f) << row.name << " " << t[0] << "," << t[1];
  }
}

// With the mirror symmetry across the plane x = 0 each gesture paints the
// surface inside the shape and, mirrored, the surface whose mirror image
// lies inside it. What the release commits into the texel under each pixel
// is what the preview showed at that pixel just before it, for shapes on
// one side of the mirror plane, across it, over the cylinder's edge and
// reaching past the view's border.
TEST(ShapeClip, TheCommitEqualsThePreviewOverMirroredGestures) {
  struct Row {
    const char* name;
    ViewportShapeKind kind;
    std::vector<Vec2> path;  // press, drags, release (view pixels)
  };
  const Row rows[] = {
      {"lasso right of the plane", ViewportShapeKind::Lasso, {{36, 24}, {46, 22}, {52, 30}, {44, 40}, {37, 36}}},
      {"lasso across the plane", ViewportShapeKind::Lasso, {{24, 22}, {40, 26}, {34, 42}, {26, 36}}},
      {"rectangle right of the plane", ViewportShapeKind::Rectangle, {{38, 20}, {50, 44}}},
      {"rectangle over the edge", ViewportShapeKind::Rectangle, {{52, 18}, {63, 46}}},
      {"circle", ViewportShapeKind::Circle, {{42, 32}, {50, 32}}},
      {"star across the plane", ViewportShapeKind::Star, {{32, 32}, {32, 20}}},
      {"polygon past the border", ViewportShapeKind::Polygon, {{60, 32}, {60, 10}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fixture::CylinderScene scene;
    scene.mirror_x();
    ToolOptions options = ToolOptions::of_kind(5);
    options.get_if<ShapeClipOptions>()->viewport_shape.shape.set(row.kind);
    Tool tool = build_tool(options);
    std::get<ShapeClipTool>(tool).throttle.min_interval = {};
    ToolContext context = scene.context();
    ToolSteps steps;
    fixture::press_and_drag(tool, context, row.path, steps);
    const model::layer::CanvasStorage preview = scene.preview();
    const Vec2 last = row.path.back();
    ASSERT_TRUE(dispatch_tool_step(tool, context, pointer(last.x, last.y, PointerPhase::Release), steps).recorder);

    int painted = 0, differing = 0;
    for (int j = 0; j < fixture::CylinderScene::kSize; ++j)
      for (int i = 0; i < fixture::CylinderScene::kSize; ++i) {
        const ToolBlitPixel& p = scene.views[0].pixels[static_cast<std::size_t>(i + j * fixture::CylinderScene::kSize)];
        if (!p.has_triangle()) continue;
        const auto column = static_cast<std::uint64_t>(p.uv.x * 64), r = static_cast<std::uint64_t>(p.uv.y * 64);
        const float shown = preview.get_pixel(static_cast<std::uint64_t>(i), static_cast<std::uint64_t>(j)).a;
        const float committed = scene.canvas_of(1).get_pixel(column, r).a;
        if (shown > 0.5f) ++painted;
        if (shown != committed && ++differing <= 8)
          ADD_FAILURE() << "pixel (" << i << ", " << j << ") over texel (" << column << ", " << r << "): preview "
                        << shown << ", committed " << committed;
      }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(painted, 20);
  }
}

TEST(ShapeClip, AShortLassoPaintsNothingAndMakesNoStep) {
  fixture::QuadScene scene;
  Tool tool = build_tool(ToolOptions::of_kind(5));
  ToolSteps steps;
  ToolContext context = scene.context();
  dispatch_tool_step(tool, context, pointer(4, 4, PointerPhase::Press), steps);
  auto result = dispatch_tool_step(tool, context, pointer(7, 4, PointerPhase::Release), steps);  // 3 px: dropped
  ASSERT_TRUE(result.finished);
  EXPECT_FALSE(result.recorder) << "a step that changed nothing";
  EXPECT_TRUE(std::get<ShapeClipTool>(tool).outline.empty());
  EXPECT_EQ(scene.canvas_of(1).get_pixel(5, 4).r, 0.0f);
}

}  // namespace
}  // namespace core::state::tool
