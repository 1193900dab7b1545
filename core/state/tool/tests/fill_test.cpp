/*
 * Drives fill_step over a small scene whose view pixels name the triangle under the pointer, then
 * reads the layer back. A step looks up the pointer's pixel, expands that triangle to a region,
 * and paints the region into the editable canvases. The tool remembers the triangles it has
 * filled, so steps of one stroke share state and tests that need a clean start build a new tool.
 * The last test checks the region helpers without painting.
 */
#include "core/state/tool/fill.hpp"

#include <gtest/gtest.h>

#include "tool_fixtures.hpp"

namespace core::state::tool {
namespace {

using model::layer::Color;
using model::layer::PixelKind;

// A 2 x 2 grid of quads over the UV square on an 8 x 8 layer: triangles 0
// to 3 (the lower half, rows 0 to 3) form UV island 0, triangles 4 to 7
// island 1; all one connected part. View pixel (0, 0) shows triangle 0,
// pixel (1, 0) triangle 5; a second view shows triangle 6 at (0, 0).
struct FillScene : fixture::Scene {
  // Each pair belongs to one triangle, in index order: its UV island first, then its connected
  // part. The second number is 0 throughout, which is why Connected reaches all eight triangles.
  FillScene()
      : Scene(fixture::grid(2, 0.0f), 8, 8, PixelKind::Rgba32F, {4, 4},
              {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}}) {
    show(0, 0, 0, 0, {0.1f, 0.1f});
    show(0, 1, 0, 5, {0.9f, 0.9f});
    auto paint_context = fixture::context_with_views();
    paint_context.flow.set(1.0f);
    paint = std::make_shared<PaintContext>(std::move(paint_context));
    set_primary(1, {0, 0, 1, 1});
    // With no axis on, a step paints a single copy and needs only view 0. The symmetry test turns
    // x on and adds the second view itself.
    surface.symmetry.axis = {false, false, false};
  }
  // Painted rows of the colour canvas, as a string of '#' and '.' per row.
  std::string rows() {
    std::string out;
    for (std::uint64_t y = 0; y < 8; ++y) {
      int n = 0;
      // Counts exact matches with the opaque blue set as primary, so a half-strength coat would
      // not count. A row with 1 to 7 matches reads as '~'.
      for (std::uint64_t x = 0; x < 8; ++x) n += canvas_of(1).get_pixel(x, y) == Color{0, 0, 1, 1};
      out += n == 8 ? '#' : n == 0 ? '.' : '~';
    }
    return out;
  }
};

TEST(Fill, FillsTheElementUnderThePointer) {
  struct Case {
    TopologyElement element;
    float x;
    const char* rows;
  } cases[] = {
      {TopologyElement::UvIsland, 0.5f, "####...."},
      {TopologyElement::UvIsland, 1.5f, "....####"},
      {TopologyElement::Connected, 0.5f, "########"},
      {TopologyElement::SingleTriangle, 0.5f, "~~~~...."},  // half of one quad
      {TopologyElement::UvIsland, 2.5f, "........"},        // no surface there
  };
  for (const auto& c : cases) {
    // A new scene and tool for each case, since both the canvas and the tool's list of filled
    // triangles outlive a step.
    FillScene scene;
    FillTool tool;
    tool.element.set(c.element);
    // The pointer is in view pixels: x = 0.5 falls in pixel 0 (triangle 0), 1.5 in pixel 1
    // (triangle 5), and 2.5 in pixel 2, which shows no triangle.
    fill_step(tool, scene.context(), c.x, 0.5f);
    EXPECT_EQ(scene.rows(), c.rows) << int(c.element) << " at " << c.x;
    EXPECT_EQ(scene.canvas_of(0).get_pixel(0, 0), (Color{0, 0, 0, 1})) << "the mask is not edited";
    // The whole 4 x 4 view is marked in every case, the miss included.
    EXPECT_EQ(scene.dirty.borrow()->value().rects, (std::vector<model::IRect>{{0, 0, 4, 4}}));
  }
}

TEST(Fill, EachRegionOncePerStrokeWithItsTilesRecordedFirst) {
  FillScene scene;
  FillTool tool;
  tool.recorder = std::make_unique<history::CanvasRecorder>(application::history::HistoryEntry::make("fill"));
  // The colour is premultiplied, half-strength blue. Blended over itself it would give 0.5 + 0.5 x
  // (1 - 0.5) = 0.75, so a repeated fill would show.
  scene.set_primary(1, {0, 0, 0.5f, 0.5f});  // a second coat would change the texels
  fill_step(tool, scene.context(), 0.5f, 0.5f);
  EXPECT_EQ(tool.recorder->recorded_tiles(), 1u);
  const Color once = scene.canvas_of(1).get_pixel(0, 0);
  EXPECT_EQ(once, (Color{0, 0, 0.5f, 0.5f}));
  fill_step(tool, scene.context(), 1.5f, 0.5f);  // the other island
  fill_step(tool, scene.context(), 0.5f, 0.5f);  // back to the first: nothing new
  EXPECT_EQ(scene.canvas_of(1).get_pixel(0, 0), once);
  EXPECT_EQ(scene.canvas_of(1).get_pixel(0, 7), once);
  EXPECT_EQ(tool.recorder->recorded_tiles(), 1u) << "one 256-texel tile holds the whole layer";
  // Eight is the scene's triangle count: going back to the first pixel added nothing.
  EXPECT_EQ(tool.filled.size(), 8u);
}

TEST(Fill, SymmetryCopiesTargetFilterAndDisplayTiles) {
  FillScene scene;
  scene.surface.symmetry.axis = {true, false, false};
  scene.views.resize(2);
  // Each symmetry copy looks up the pointer in its own view. View 1 shows triangle 6 at the pixel
  // where view 0 shows triangle 0, so one pointer position reaches both islands.
  scene.views[1].resolution = {4, 4};
  scene.views[1].pixels.resize(16);
  scene.show(1, 0, 0, 6, {0.9f, 0.9f});
  scene.texture_set.display_mode = model::TextureSetDisplayMode::GpuForward;
  // The marks are taken before the step, so that the check on tile 0 sees what the fill itself
  // marked.
  scene.texture_set.display_tiles.resize({256, 256});
  (void)scene.texture_set.display_tiles.take();
  FillTool tool;
  tool.element.set(TopologyElement::UvIsland);
  fill_step(tool, scene.context(), 0.5f, 0.5f);
  EXPECT_EQ(scene.rows(), "########") << "copy 0 fills island 0, copy 1 island 1";
  EXPECT_TRUE(scene.texture_set.display_tiles.marks().get(0));

  // Only selected triangles while island 1 is not selected.
  FillScene limited;
  // Connected alone would expand to all eight triangles; with use_selection on, only the selected
  // 0 to 3 are painted.
  for (std::size_t t = 4; t < 8; ++t) limited.surface.source_triangle_states[t].selected = 0;
  FillTool selected_only;
  selected_only.element.set(TopologyElement::Connected);
  selected_only.influence.use_selection.set(true);
  fill_step(selected_only, limited.context(), 0.5f, 0.5f);
  EXPECT_EQ(limited.rows(), "####....");
}

TEST(Fill, NoTargetsPaintsAndRecordsNothingButMarksTheViewport) {
  FillScene scene;
  // Canvas 1 belongs to this custom domain, so switching its editing off leaves the step no canvas
  // to paint.
  scene.domains.custom[0].edit_enabled = false;
  FillTool tool;
  tool.recorder = std::make_unique<history::CanvasRecorder>(application::history::HistoryEntry::make("fill"));
  fill_step(tool, scene.context(), 0.5f, 0.5f);
  EXPECT_EQ(scene.rows(), "........");
  EXPECT_EQ(tool.recorder->recorded_tiles(), 0u);
  EXPECT_EQ(scene.dirty.borrow()->value().rects.size(), 1u);
}

TEST(TopologyRegions, ExpandAndPaintTriangles) {
  FillScene scene;
  EXPECT_EQ(triangle_group(TopologyElement::SingleTriangle, scene.surface, 5), (TriangleSet{5}));
  EXPECT_EQ(triangle_group(TopologyElement::UvIsland, scene.surface, 5), (TriangleSet{4, 5, 6, 7}));
  EXPECT_EQ(triangle_group(TopologyElement::Connected, scene.surface, 5).size(), 8u);
  // A value outside the enum expands like Connected.
  EXPECT_EQ(triangle_group(static_cast<TopologyElement>(9), scene.surface, 5).size(), 8u);
  EXPECT_EQ(triangle_group(TopologyElement::UvIsland, scene.surface, 40), (TriangleSet{40}))
      << "past the topology: itself";
  // The scene has triangles 0 to 7, so 99 is dropped here, although triangle_group passes an index
  // past the end through. The result is in ascending order.
  EXPECT_EQ(paint_triangles_of(scene.surface, {7, 2, 99}), (std::vector<std::uint32_t>{2, 7}));
}

}  // namespace
}  // namespace core::state::tool
