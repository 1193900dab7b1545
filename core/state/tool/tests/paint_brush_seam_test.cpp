// The paint brush and the eraser over a UV seam: where an island's UVs run
// from u = 0 to u = 1, the padding skirt beyond one end lies over the
// island's own texels at the other end. A dab over the seam must paint
// those texels once, with the surface's own sample, as it paints the texels
// of any other place of the model.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "cylinder_fixtures.hpp"
#include "core/state/tool/tool_controller.hpp"

namespace core::state::tool {
namespace {

using fixture::CylinderScene;
using model::layer::Color;
using model::layer::PixelKind;

// A soft, low-flow stroke down the cylinder of `scene`, at the view column
// over texel column `column`, painted (or erased) through the tool
// controller's steps as the program drives the brush; the layer afterwards.
model::layer::CanvasStorage stroke_down(PixelKind kind, model::TextureSetDisplayMode mode, SurfaceOperation operation,
                                        int column) {
  CylinderScene scene(kind);
  scene.texture_set.display_mode = mode;
  // The eraser takes away from a layer painted all over.
  if (operation == SurfaceOperation::Erase)
    for (std::uint64_t r = 0; r < CylinderScene::kSize; ++r)
      for (std::uint64_t c = 0; c < CylinderScene::kSize; ++c) scene.canvas_of(1).set_pixel(c, r, {0.6f, 0.4f, 0.2f, 1});
  PaintContext paint = *scene.paint;
  paint.flow = Tracked<float>(0.2f);
  for (Tracked<float>& r : paint.brush_radius) r = Tracked<float>(0.3f);
  scene.paint = std::make_shared<PaintContext>(std::move(paint));

  Tool tool = build_tool(ToolOptions::of_kind(0));
  PaintBrushStroke& stroke = std::get<0>(tool).stroke;
  stroke.falloff.shape.set(FalloffShape::Smooth);
  stroke.falloff.hardness.set(0.0f);
  stroke.kernel.surface_operation.set(operation);
  stroke.query.spacing = 0.1f;

  // The pointer stays on one pixel column whose records show the texel
  // column asked for, from row 22 to row 42 (y from 0.36 to -0.40).
  int x = 0;
  while (x < CylinderScene::kSize) {
    const ToolBlitPixel& p = scene.views[0].pixels[static_cast<std::size_t>(x + 30 * CylinderScene::kSize)];
    if (p.has_triangle() && static_cast<int>(p.uv.x * CylinderScene::kSize) == column) break;
    ++x;
  }
  EXPECT_LT(x, CylinderScene::kSize) << "a pixel shows texel column " << column;
  ToolContext context = scene.context();
  ToolSteps steps;
  for (int row = 22; row <= 42; ++row) {
    const PointerPhase phase = row == 22 ? PointerPhase::Press : row == 42 ? PointerPhase::Release : PointerPhase::Drag;
    ToolPointerSample sample = fixture::pointer(static_cast<float>(x) + 0.5f, static_cast<float>(row) + 0.5f, phase);
    sample.pressure = 1.0f;
    const ToolStepResult result = dispatch_tool_step(tool, context, sample, steps);
    if (phase == PointerPhase::Release) {
      EXPECT_TRUE(result.recorder) << "the stroke painted";
    }
  }
  return scene.canvas_of(1);
}

// The cylinder and its texture both repeat every eighth of a turn (3 of its
// 24 quads, 8 of the 64 texel columns): a stroke over texel column 0, right
// beside the seam, must leave on the island the paint that the same stroke
// leaves over column 8, moved 8 columns back, on both sides of the seam.
TEST(PaintBrushSeam, AStrokeOverTheSeamPaintsAsTheSameStrokeAwayFromIt) {
  struct Row {
    const char* name;
    PixelKind kind;
    model::TextureSetDisplayMode mode;
    SurfaceOperation operation;
    float tolerance;
  };
  const Row rows[] = {
      {"8-bit paint on the worker", PixelKind::Rgba8, model::TextureSetDisplayMode::CpuDeferred,
       SurfaceOperation::Paint, 1.5f / 255},
      {"float paint in the step", PixelKind::Rgba32F, model::TextureSetDisplayMode::GpuForward,
       SurfaceOperation::Paint, 1e-4f},
      {"float erase on the worker", PixelKind::Rgba32F, model::TextureSetDisplayMode::CpuDeferred,
       SurfaceOperation::Erase, 1e-4f},
      {"8-bit erase in the step", PixelKind::Rgba8, model::TextureSetDisplayMode::GpuForward,
       SurfaceOperation::Erase, 1.5f / 255},
  };
  for (const Row& row : rows) {
    const model::layer::CanvasStorage seam = stroke_down(row.kind, row.mode, row.operation, 0);
    const model::layer::CanvasStorage away = stroke_down(row.kind, row.mode, row.operation, 8);
    const Color untouched = row.operation == SurfaceOperation::Erase ? Color{0.6f, 0.4f, 0.2f, 1} : Color{};
    int changed_left = 0, changed_right = 0, differing = 0;
    // The island's rows (v from 0.25 to 0.75); the padding rows above and
    // below it take the skirt's corners at the seam, whose shape differs
    // from the skirt along the rest of the rim.
    for (std::uint64_t r = CylinderScene::kSize / 4; r < CylinderScene::kSize * 3 / 4; ++r)
      for (std::uint64_t c = 0; c < CylinderScene::kSize; ++c) {
        const Color got = seam.get_pixel(c, r);
        const Color want = away.get_pixel((c + 8) % CylinderScene::kSize, r);
        if (std::abs(got.a - untouched.a) > 0.01f) (c < 32 ? changed_right : changed_left)++;
        if (std::abs(got.r - want.r) > row.tolerance || std::abs(got.a - want.a) > row.tolerance) {
          if (++differing <= 6)
            ADD_FAILURE() << row.name << ": texel (" << c << ", " << r << ") holds alpha " << got.a << ", red "
                          << got.r << "; the stroke away from the seam left alpha " << want.a << ", red " << want.r;
        }
      }
    EXPECT_EQ(differing, 0) << row.name;
    EXPECT_GT(changed_left, 60) << row.name << ": texels left of the seam (u near 1)";
    EXPECT_GT(changed_right, 60) << row.name << ": texels right of the seam (u near 0)";
  }
}

}  // namespace
}  // namespace core::state::tool
