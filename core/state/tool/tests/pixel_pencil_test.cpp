/*
 * Runs pixel_pencil_step on small layers and checks the texels painted, the blending, the tiles
 * recorded for undo and the display tiles marked. A test aims view pixel (1, 1) of a PencilScene
 * at a texel, then steps with a pointer position inside that pixel, such as (1.5, 1.5). Canvas 1
 * takes the paint and canvas 0 is the mask. The tool remembers the last texel between steps, so a
 * fresh tool starts a fresh stroke.
 */
#include "core/state/tool/pixel_pencil.hpp"

#include <gtest/gtest.h>

#include "core/model/model.hpp"
#include "core/state/history/history.hpp"
#include "tool_fixtures.hpp"

namespace core::state::tool {
namespace {

using mathlib::Vec2;
using model::layer::Color;
using model::layer::PixelKind;

// The texels of `canvas` with some red.
int painted(const model::layer::CanvasStorage& canvas) {
  // Counts by red alone, so it suits canvases that start without red and are painted with it.
  int n = 0;
  for (std::uint64_t y = 0; y < canvas.height(); ++y)
    for (std::uint64_t x = 0; x < canvas.width(); ++x) n += canvas.get_pixel(x, y).r > 0.0f;
  return n;
}

// A 16 x 16 layer whose view pixel (1, 1) shows texel (tx, ty).
struct PencilScene : fixture::Scene {
  explicit PencilScene(PixelKind kind = PixelKind::Rgba32F, std::int32_t size = 16) : Scene({}, size, size, kind) {}
  void aim(std::int64_t tx, std::int64_t ty) {
    const float w = static_cast<float>(layer.resolution.x), h = static_cast<float>(layer.resolution.y);
    // Aims at the texel's centre, so rounding cannot slip to a neighbour: texel 5 of 16 gives 5.5
    // / 16 = 0.34375.
    show(0, 1, 1, 0, Vec2{(static_cast<float>(tx) + 0.5f) / w, (static_cast<float>(ty) + 0.5f) / h});
  }
};

TEST(PixelPencil, SquareAndDiamondBlocksCutAtTheBorder) {
  struct Case {
    GrowShape shape;
    std::uint32_t radius;
    std::int64_t tx, ty;
    // A square of radius r covers (2r + 1) squared texels and a diamond 2r(r + 1) + 1, so radius 2
    // gives 13. At corner (15, 15) only 2 x 2 of the 3 x 3 block remain.
    int texels;
  } cases[] = {
      {GrowShape::Square, 0, 5, 5, 1},  {GrowShape::Square, 1, 5, 5, 9},  {GrowShape::Diamond, 1, 5, 5, 5},
      {GrowShape::Diamond, 2, 5, 5, 13}, {GrowShape::Square, 1, 0, 5, 6},  // two columns at the left border
      {GrowShape::Square, 1, 15, 15, 4},
  };
  for (const auto& c : cases) {
    PencilScene scene;
    scene.aim(c.tx, c.ty);
    scene.set_primary(1, {1, 0, 0, 1});
    PixelPencilTool tool;
    tool.grow_shape.set(static_cast<std::uint8_t>(c.shape));
    tool.grow_pixels.set(c.radius);
    pixel_pencil_step(tool, scene.context(), 1.5f, 1.5f, 0);
    EXPECT_EQ(painted(scene.canvas_of(1)), c.texels) << int(c.shape) << " r " << c.radius << " at " << c.tx;
    EXPECT_EQ(painted(scene.canvas_of(0)), 0) << "the mask is not edited";
    // The queued rectangle is the same in all cases, so it follows neither the block's size nor
    // its place on the layer.
    EXPECT_EQ(scene.dirty.borrow()->value().rects, (std::vector<model::IRect>{{0, 0, 4, 4}}));
  }
}

TEST(PixelPencil, CoversSourceOverAndPaintsAHeldTexelOnce) {
  struct Case {
    PixelKind kind;
    // The colour is premultiplied: red is 0.5 + 1 * (1 - 0.5) = 1 and green 0 + 0.5 = 0.5, which 8
    // bits round from 127.5 to 128. R32F keeps only red and reads back as grey.
    Color expected;  // after one step of (0.5, 0, 0, 0.5) over opaque white
  } cases[] = {
      {PixelKind::Rgba32F, {1.0f, 0.5f, 0.5f, 1.0f}},
      {PixelKind::Rgba8, {1.0f, 128 / 255.0f, 128 / 255.0f, 1.0f}},
      {PixelKind::R32F, {1.0f, 1.0f, 1.0f, 1.0f}},
  };
  for (const auto& c : cases) {
    PencilScene scene(c.kind);
    scene.canvas_of(1).set_pixel(3, 3, {1, 1, 1, 1});
    scene.aim(3, 3);
    scene.set_primary(1, {0.5f, 0, 0, 0.5f});
    // One tool serves all the steps of a case, since the memory of the held texel lives in it.
    PixelPencilTool tool;
    pixel_pencil_step(tool, scene.context(), 1.5f, 1.5f, 0);
    pixel_pencil_step(tool, scene.context(), 1.2f, 1.7f, 0);  // still the same texel: not again
    EXPECT_EQ(scene.canvas_of(1).get_pixel(3, 3), c.expected) << int(c.kind);
    if (c.kind != PixelKind::Rgba32F) continue;
    // Another texel and back paints it again: a second coat.
    scene.aim(4, 3);
    pixel_pencil_step(tool, scene.context(), 1.5f, 1.5f, 0);
    scene.aim(3, 3);
    pixel_pencil_step(tool, scene.context(), 1.5f, 1.5f, 0);
    // The second coat halves green again, 0.5 to 0.25. The step at (4, 3) must not reach this
    // texel, or it would be 0.125.
    EXPECT_EQ(scene.canvas_of(1).get_pixel(3, 3), (Color{1.0f, 0.25f, 0.25f, 1.0f}));
  }
}

TEST(PixelPencil, RecordsItsTilesBeforePaintingSoUndoRestoresThem) {
  // At 300 texels the layer extends past the tile border at 256, so a block of radius 1 around
  // column 256 covers columns 255 to 257 on both sides.
  PencilScene scene(PixelKind::Rgba8, 300);
  scene.canvas_of(1).set_pixel(256, 10, {0, 1, 0, 1});
  scene.aim(256, 10);
  scene.set_primary(1, {1, 0, 0, 1});
  PixelPencilTool tool;
  tool.grow_pixels.set(1);
  // The recorder has to be in place before the step, which saves the tiles it is about to paint.
  tool.recorder = std::make_unique<history::CanvasRecorder>(application::history::HistoryEntry::make("pencil"));
  pixel_pencil_step(tool, scene.context(), 1.5f, 1.5f, 0);
  EXPECT_EQ(tool.recorder->recorded_tiles(), 2u) << "the block spans tiles 0 and 1 of the one target";
  // Proves that the paint landed; otherwise the restored green below would show nothing.
  ASSERT_EQ(scene.canvas_of(1).get_pixel(256, 10), (Color{1, 0, 0, 1}));

  model::Model model = scene.take_model();
  history::HistoryTarget target{model};
  auto redo = tool.recorder->restore(application::history::HistoryEntry::make("pencil"), target);
  const auto& restored = *model.texture_sets[0].layers[0].domain_storages[1].canvas();
  EXPECT_EQ(restored.get_pixel(256, 10), (Color{0, 1, 0, 1}));
  // Column 255 lies in the other tile and was blank before the step, so this checks that both
  // tiles come back.
  EXPECT_EQ(restored.get_pixel(255, 10), Color{});
}

TEST(PixelPencil, GpuForwardMarksEveryDisplayTileTheBlockTouches) {
  struct Case {
    model::TextureSetDisplayMode mode;
    std::vector<bool> marked;
    // The text names just the block's centre texel and its tile 0, although four tiles are marked.
    std::string printed;
  } cases[] = {
      {model::TextureSetDisplayMode::GpuForward, {true, true, true, true},
       "Tagged pixel IVec2(127, 127) dirty, tile_idx 0, total_tiles 4\n"},
      {model::TextureSetDisplayMode::CpuDeferred, {false, false, false, false}, ""},
  };
  for (const auto& c : cases) {
    PencilScene scene(PixelKind::Rgba8, 256);
    scene.texture_set.display_mode = c.mode;
    // Gives 2 x 2 tiles; taking the marks right after leaves only those of the step to be checked.
    scene.texture_set.display_tiles.resize({256, 256});
    (void)scene.texture_set.display_tiles.take();
    scene.aim(127, 127);  // the block 126..128 crosses into all four 128-texel tiles
    PixelPencilTool tool;
    tool.grow_pixels.set(1);
    testing::internal::CaptureStdout();
    pixel_pencil_step(tool, scene.context(), 1.5f, 1.5f, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
    const auto marks = scene.texture_set.display_tiles.marks();
    for (std::size_t t = 0; t < 4; ++t) EXPECT_EQ(marks.get(t), c.marked[t]) << "tile " << t;
  }
}

TEST(PixelPencil, NothingUnderThePointerPaintsNothing) {
  // Without a call to aim, the pixel under the pointer shows no surface.
  PencilScene scene;
  PixelPencilTool tool;
  pixel_pencil_step(tool, scene.context(), 1.5f, 1.5f, 0);
  EXPECT_EQ(painted(scene.canvas_of(1)), 0);
  // A miss must not be remembered as a painted texel.
  EXPECT_TRUE(tool.last_texel.empty());
  EXPECT_TRUE(scene.dirty.borrow()->value().rects.empty());
}

}  // namespace
}  // namespace core::state::tool
