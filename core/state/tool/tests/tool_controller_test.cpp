#include "core/state/tool/tool_controller.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/model/surface/runtime.hpp"
#include "mathlib/camera/camera.hpp"
#include "mathlib/data/bvh/bvh.hpp"

#include "core/model/model.hpp"
#include "core/state/history/canvas_recorder.hpp"
#include "core/state/history/history.hpp"
#include "tool_fixtures.hpp"

namespace core::state::tool {
namespace {

using mathlib::Vec2;
using model::layer::Color;
using model::layer::PixelKind;

ToolPointerSample at(float x, float y, PointerPhase phase) { return fixture::pointer(x, y, phase); }

// Counts what the controller asks of the tools' outside work.
struct CountingSteps final : ToolSteps {
  int begins = 0, updates = 0, commits = 0, smooth = 0;
  void begin_preview(Tool&, const ToolContext&, const ToolPointerSample&) override { ++begins; }
  void update_preview(Tool&, const ToolContext&, const ToolPointerSample&) override { ++updates; }
  std::unique_ptr<history::HistoryRecorder> commit(Tool& tool, const ToolContext& context, const ToolPointerSample& s,
                                                   history::HistoryEntry entry) override {
    ++commits;
    return ToolSteps::commit(tool, context, s, std::move(entry));
  }
  void smooth_brush_step(SmoothBrushTool&, const ToolContext&, const ToolPointerSample&) override { ++smooth; }
};

// A 16 x 16 layer; view pixel (1, 1) shows texel (3, 3), pixel (2, 1)
// texel (8, 8), both of triangle 0.
struct ControllerScene : fixture::Scene {
  ControllerScene() : Scene(fixture::grid(1, 0.0f), 16, 16) {
    show(0, 1, 1, 0, {3.5f / 16, 3.5f / 16});
    show(0, 2, 1, 0, {8.5f / 16, 8.5f / 16});
    set_primary(1, {1, 0, 0, 1});
    surface.symmetry.axis = {false, false, false};
  }
};

TEST(ToolController, HoverChangesNothingForAnyTool) {
  for (std::uint8_t code = 0; code < 15; ++code) {
    ControllerScene scene;
    Tool tool = build_tool(ToolOptions::of_kind(code));
    EXPECT_EQ(tool_kind_code(tool), code);
    CountingSteps steps;
    const auto result = dispatch_tool_step(tool, scene.context(), at(1.5f, 1.5f, PointerPhase::Hover), steps);
    EXPECT_FALSE(result.finished) << int(code);
    EXPECT_EQ(scene.canvas_of(1).get_pixel(3, 3), Color{}) << int(code);
    EXPECT_EQ(steps.begins + steps.updates + steps.commits + steps.smooth, 0) << int(code);
  }
  EXPECT_EQ(ToolOptions::of_kind(15).kind(), 0) << "a code past the last tool gives the paint brush's options";
}

TEST(ToolController, StrokeToolsHandTheirStepBackAtRelease) {
  ControllerScene scene;
  history::History history;
  ToolContext context = scene.context();
  context.history = &history;
  Tool tool = build_tool(ToolOptions::of_kind(6));  // the pixel pencil
  CountingSteps steps;
  EXPECT_FALSE(dispatch_tool_step(tool, context, at(1.5f, 1.5f, PointerPhase::Press), steps).finished);
  EXPECT_EQ(scene.canvas_of(1).get_pixel(3, 3), (Color{1, 0, 0, 1}));
  auto result = dispatch_tool_step(tool, context, at(2.5f, 1.5f, PointerPhase::Release), steps);
  ASSERT_TRUE(result.finished);
  ASSERT_TRUE(result.recorder);
  EXPECT_EQ(result.recorder->name(), "Pixel Pencil");
  EXPECT_EQ(scene.canvas_of(1).get_pixel(8, 8), (Color{1, 0, 0, 1}));
  EXPECT_TRUE(history.undo_steps().empty()) << "the caller pushes the finished step";

  // A release without a press: no step.
  result = dispatch_tool_step(tool, context, at(2.5f, 1.5f, PointerPhase::Release), steps);
  EXPECT_TRUE(result.finished);
  EXPECT_FALSE(result.recorder);
}

TEST(ToolController, APressBeforeTheReleaseKeepsTheCutStrokeUndoable) {
  ControllerScene scene;
  history::History history;
  ToolContext context = scene.context();
  context.history = &history;
  CountingSteps steps;
  Tool pencil = build_tool(ToolOptions::of_kind(6));
  dispatch_tool_step(pencil, context, at(1.5f, 1.5f, PointerPhase::Press), steps);  // paints (3, 3)
  dispatch_tool_step(pencil, context, at(2.5f, 1.5f, PointerPhase::Press), steps);  // no release between
  ASSERT_EQ(history.undo_steps().size(), 1u) << "the first stroke's step is kept";
  auto result = dispatch_tool_step(pencil, context, at(2.5f, 1.5f, PointerPhase::Release), steps);
  ASSERT_TRUE(result.recorder);
  history.push(std::move(result.recorder));

  // Both strokes undo: the canvases go back to transparent.
  model::Model model = scene.take_model();
  history::HistoryTarget target{model};
  ASSERT_TRUE(history.undo(2, target));
  const auto& canvas = *model.texture_sets[0].layers[0].domain_storages[1].canvas();
  EXPECT_EQ(canvas.get_pixel(3, 3), Color{});
  EXPECT_EQ(canvas.get_pixel(8, 8), Color{});

  // The same for the smooth brush, whose stroke lives elsewhere.
  history::History smooth_history;
  context.history = &smooth_history;
  Tool smooth = build_tool(ToolOptions::of_kind(2));
  dispatch_tool_step(smooth, context, at(1.5f, 1.5f, PointerPhase::Press), steps);
  dispatch_tool_step(smooth, context, at(1.5f, 1.5f, PointerPhase::Press), steps);
  EXPECT_EQ(smooth_history.undo_steps().size(), 1u);
  EXPECT_TRUE(dispatch_tool_step(smooth, context, at(1.5f, 1.5f, PointerPhase::Release), steps).recorder);
  EXPECT_EQ(steps.smooth, 3);
}

TEST(ToolController, SamplerMakesNoStepAndKeepsTheReferenceColour) {
  ControllerScene scene;
  scene.canvas_of(1).set_pixel(3, 3, {0, 0.5f, 0, 0.5f});
  const model::layer::LayerStackView layers;
  ToolContext context = scene.context();
  context.layers = &layers;
  CountingSteps steps;
  Tool tool = build_tool(ToolOptions::of_kind(7));
  EXPECT_FALSE(dispatch_tool_step(tool, context, at(1.5f, 1.5f, PointerPhase::Press), steps).finished);
  EXPECT_EQ(std::get<SamplerTool>(tool).reference_color, (Color{1, 0, 0, 1}));
  const auto result = dispatch_tool_step(tool, context, at(1.5f, 1.5f, PointerPhase::Release), steps);
  EXPECT_TRUE(result.finished);
  EXPECT_FALSE(result.recorder);
  EXPECT_EQ(scene.domains.custom[0].paint_color.borrow()->primary->rgba, (Color{0, 0.5f, 0, 0.5f}));
}

TEST(ToolController, PreviewToolsThrottleDragsAndCommitAtRelease) {
  ControllerScene scene;
  scene.views[0].domain_canvases.canvases.push_back(fixture::canvas(PixelKind::R8, 4, 4));
  ToolContext context = scene.context();
  CountingSteps steps;
  Tool filter = build_tool(ToolOptions::of_kind(8));
  auto& throttle = std::get<FilterTool>(filter).throttle;
  throttle.min_interval = std::chrono::seconds(10);
  throttle.min_distance_squared = 1.0f;
  dispatch_tool_step(filter, context, at(1.0f, 1.0f, PointerPhase::Press), steps);
  EXPECT_EQ(std::get<FilterTool>(filter).saved_previews.size(), 1u);
  // A preview frame drew, as a viewport pass notes it.
  scene.views[0].domain_canvases.canvases[0].set_pixel(0, 0, {1, 1, 1, 1});
  scene.views[0].preview_drawn.add_rect({0, 0, 1, 1});
  dispatch_tool_step(filter, context, at(1.5f, 1.0f, PointerPhase::Drag), steps);  // soon and close: dropped
  EXPECT_EQ(steps.updates, 0);
  EXPECT_EQ(scene.views[0].domain_canvases.canvases[0].get_pixel(0, 0).r, 1.0f) << "not put back for a dropped drag";
  dispatch_tool_step(filter, context, at(3.0f, 1.0f, PointerPhase::Drag), steps);  // far enough
  EXPECT_EQ(steps.updates, 1);
  EXPECT_EQ(scene.views[0].domain_canvases.canvases[0].get_pixel(0, 0).r, 0.0f) << "the press's canvases put back";
  const auto result = dispatch_tool_step(filter, context, at(3.0f, 1.0f, PointerPhase::Release), steps);
  EXPECT_TRUE(result.finished);
  // The counting steps began no preview, so the filter had no start and
  // its commit changed nothing: no step.
  EXPECT_FALSE(result.recorder);
  EXPECT_EQ(steps.commits, 1);
  EXPECT_EQ(steps.begins, 1);
}

// The saved preview canvases are deep copies of view 0's, both ways; with
// no view nothing is copied either way.
TEST(ToolController, PreviewCanvasesAreSavedAndRestoredAsDeepCopies) {
  const auto filled = [](PixelKind kind, std::int32_t w, std::int32_t h, Color c) {
    model::layer::CanvasStorage s = fixture::canvas(kind, w, h);
    for (std::int32_t y = 0; y < h; ++y)
      for (std::int32_t x = 0; x < w; ++x) s.set_pixel(x, y, c);
    return s;
  };
  ControllerScene scene;
  scene.views[0].domain_canvases.canvases = {filled(PixelKind::R8, 3, 2, {0.4f, 0, 0, 1}),
                                             filled(PixelKind::Rgba32F, 2, 2, {0.1f, 0.2f, 0.3f, 0.4f})};
  const std::vector<model::layer::CanvasStorage> at_press = scene.views[0].domain_canvases.canvases;
  const ToolContext context = scene.context();

  // Saving: through the controller's press, as the program takes it.
  CountingSteps steps;
  Tool filter = build_tool(ToolOptions::of_kind(8));
  std::get<FilterTool>(filter).throttle.min_distance_squared = 1.0f;  // the drag below is far enough
  dispatch_tool_step(filter, context, at(1.0f, 1.0f, PointerPhase::Press), steps);
  SavedPreviewCanvases& saved = std::get<FilterTool>(filter).saved_previews;
  ASSERT_EQ(saved, at_press);
  saved[0].set_pixel(0, 0, {1, 0, 0, 1});
  EXPECT_EQ(scene.views[0].domain_canvases.canvases, at_press) << "changing the copy leaves the view alone";
  saved = at_press;

  // Restoring: a processed drag writes back, deeply, what the preview drew
  // since the press.
  scene.views[0].domain_canvases.canvases[1].set_pixel(1, 1, {1, 1, 1, 1});
  scene.views[0].preview_drawn.add_rect({1, 1, 1, 1});
  dispatch_tool_step(filter, context, at(3.0f, 1.0f, PointerPhase::Drag), steps);
  ASSERT_EQ(scene.views[0].domain_canvases.canvases, at_press);
  scene.views[0].domain_canvases.canvases[0].set_pixel(1, 0, {0, 0, 0, 1});
  EXPECT_EQ(saved, at_press) << "changing the view leaves the copy alone";

  // An R8 canvas without pixels comes back as the same number of empty pages.
  const model::layer::CanvasStorage empty = fixture::canvas(PixelKind::R8, 0, 5);
  saved = {empty};
  restore_preview_canvases(saved, context.query);
  ASSERT_EQ(scene.views[0].domain_canvases.canvases.size(), 1u);
  EXPECT_EQ(scene.views[0].domain_canvases.canvases[0].page_count(), empty.page_count());
  EXPECT_EQ(scene.views[0].domain_canvases.canvases[0].pixel_count(), 0u);
  EXPECT_EQ(scene.views[0].domain_canvases.canvases[0].kind(), PixelKind::R8);

  // Without a view both leave everything as it was.
  ViewportQuery no_view = context.query;
  no_view.views = {};
  SavedPreviewCanvases kept = at_press;
  save_preview_canvases(kept, no_view);
  EXPECT_EQ(kept, at_press);
  restore_preview_canvases({}, no_view);
  EXPECT_EQ(scene.views[0].domain_canvases.canvases.size(), 1u);
}

TEST(ToolController, ThePixelPencilDrawsEverySymmetryCopy) {
  for (int axes = 0; axes <= 3; ++axes) {
    ControllerScene scene;
    scene.surface.symmetry.axis = {axes >= 1, axes >= 2, axes >= 3};
    const std::size_t copies = std::size_t{1} << axes;
    scene.views.resize(copies);
    for (std::size_t i = 0; i < copies; ++i) {
      scene.views[i].resolution = {4, 4};
      scene.views[i].pixels.resize(16);
      scene.show(i, 1, 1, 0, {(static_cast<float>(i) + 0.5f) / 16, 0.5f / 16});
    }
    CountingSteps steps;
    Tool tool = build_tool(ToolOptions::of_kind(6));
    dispatch_tool_step(tool, scene.context(), at(1.5f, 1.5f, PointerPhase::Press), steps);
    int painted = 0;
    for (std::uint64_t x = 0; x < 16; ++x) painted += scene.canvas_of(1).get_pixel(x, 0).r > 0.0f;
    EXPECT_EQ(painted, static_cast<int>(copies)) << axes << " axes";
  }
}

TEST(ToolState, GesturesCopyTheOptionsWithFreshStamps) {
  ToolOptions options = ToolOptions::of_kind(14);
  FillOptions& edited = *options.get_if<FillOptions>();
  edited.element.set(TopologyElement::Connected);
  edited.surface_influence_provider.initial_triangles.push_back(3);
  Tool first = build_tool(options);
  edited.element.set(TopologyElement::SingleTriangle);  // an edit during the stroke
  const FillTool& fill = std::get<FillTool>(first);
  EXPECT_EQ(*fill.element, TopologyElement::Connected);
  EXPECT_NE(fill.element.stamp(), edited.element.stamp());
  EXPECT_TRUE(fill.influence.initial_triangles.empty()) << "captures start empty";
  EXPECT_FALSE(fill.recorder);
  Tool second = build_tool(options);
  EXPECT_EQ(*std::get<FillTool>(second).element, TopologyElement::SingleTriangle) << "the next press sees the edit";
  EXPECT_NE(std::get<FillTool>(second).kernel.blend_mode.stamp(), fill.kernel.blend_mode.stamp());

  for (std::uint8_t code : {0, 1, 11, 12, 13}) EXPECT_FALSE(needs_tool_blit(code)) << int(code);
  for (std::uint8_t code : {2, 3, 4, 5, 6, 7, 8, 9, 10, 14}) EXPECT_TRUE(needs_tool_blit(code)) << int(code);
}

// The unit quad shown by a 16 x 16 view pixel for pixel (pixel (i, j) at
// world and UV ((i + 0.5) / 16, (j + 0.5) / 16)), with its hierarchy, so
// that the brush finds it; shown through display textures.
struct BrushScene : fixture::Scene {
  mathlib::camera::Camera camera;
  BrushScene() : Scene(fixture::grid(1, 0.0f), 64, 64, PixelKind::Rgba8, {16, 16}) {
    for (int j = 0; j < 16; ++j)
      for (int i = 0; i < 16; ++i) {
        const Vec2 w{(static_cast<float>(i) + 0.5f) / 16, (static_cast<float>(j) + 0.5f) / 16};
        ToolBlitPixel& p = views[0].pixels[static_cast<std::size_t>(i + j * 16)];
        p.position = {w.x, w.y, 0};
        p.uv = w;
        p.triangle = w.y <= w.x ? 0 : 1;
        p.barycentric = w.y <= w.x ? Vec2{1.0f - w.x, w.x - w.y} : Vec2{1.0f - w.y, w.x};
      }
    views[0].domain_canvases.canvases = {fixture::canvas(PixelKind::R8, 16, 16), fixture::canvas(PixelKind::Rgba8, 16, 16)};
    auto& rt = model::surface::surface_runtime(surface);
    std::vector<std::uint32_t> indices(rt.visibility_query.query_positions.span().size());
    for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<std::uint32_t>(i);
    rt.visibility_query.hierarchy = mathlib::data::bvh::Bvh::build(
        rt.visibility_query.query_positions.shared(), model::SharedArray<std::uint32_t>(indices).shared());
    surface.symmetry.axis = {false, false, false};
    texture_set.display_mode = model::TextureSetDisplayMode::GpuForward;
    texture_set.display_tiles.resize({64, 64});
    auto c = fixture::context_with_views();
    c.viewport_size = {16, 16};
    c.brush_radius[0] = Tracked<float>(0.1f);
    c.flow = Tracked<float>(1.0f);
    paint = std::make_shared<PaintContext>(std::move(c));
    camera.position = {0.5f, 0.5f, 5.0f};
    camera.projection = mathlib::camera::Orthographic{1.0f};
  }
  int painted() {
    int n = 0;
    for (std::uint64_t y = 0; y < 64; ++y)
      for (std::uint64_t x = 0; x < 64; ++x) n += canvas_of(1).get_pixel(x, y).r > 0.0f;
    return n;
  }
};

TEST(ToolController, ThePaintBrushDrivesTheStrokeAndKeepsACutStrokesStep) {
  BrushScene scene;
  history::History history;
  ToolContext context = scene.context();
  context.history = &history;
  context.camera = &scene.camera;
  ToolSteps steps;
  Tool brush = build_tool(ToolOptions::of_kind(0));
  std::get<0>(brush).stroke.query.spacing = 0.2f;
  std::get<0>(brush).stroke.query.max_dabs = 20;
  auto sample = [](float x, float y, PointerPhase phase) {
    ToolPointerSample s = at(x, y, phase);
    s.pressure = 1.0f;
    return s;
  };
  EXPECT_FALSE(dispatch_tool_step(brush, context, sample(3, 8, PointerPhase::Press), steps).finished);
  dispatch_tool_step(brush, context, sample(6, 8, PointerPhase::Drag), steps);
  const int first = scene.painted();
  EXPECT_GT(first, 0) << "display-texture sets are painted during the step";

  // A second press without a release: the first stroke's step is kept.
  dispatch_tool_step(brush, context, sample(10, 3, PointerPhase::Press), steps);
  ASSERT_EQ(history.undo_steps().size(), 1u);
  EXPECT_EQ(history.undo_steps()[0]->name(), "Paint Brush");
  dispatch_tool_step(brush, context, sample(13, 3, PointerPhase::Drag), steps);
  auto result = dispatch_tool_step(brush, context, sample(13, 3, PointerPhase::Release), steps);
  ASSERT_TRUE(result.finished);
  ASSERT_TRUE(result.recorder);
  EXPECT_GT(scene.painted(), first);
  history.push(std::move(result.recorder));

  model::Model model = scene.take_model();
  history::HistoryTarget target{model};
  ASSERT_TRUE(history.undo(2, target));
  int left = 0;
  const auto& canvas = *model.texture_sets[0].layers[0].domain_storages[1].canvas();
  for (std::uint64_t y = 0; y < 64; ++y)
    for (std::uint64_t x = 0; x < 64; ++x) left += canvas.get_pixel(x, y).r > 0.0f;
  EXPECT_EQ(left, 0) << "both strokes undo";
}

// A press cutting a stroke that laid no dab pushes no step for it either:
// only the stroke that painted is on the history, and one undo removes it.
TEST(ToolController, ACutPaintBrushStrokeThatPaintedNothingLeavesNoStep) {
  BrushScene scene;
  history::History history;
  ToolContext context = scene.context();
  context.history = &history;
  context.camera = &scene.camera;
  ToolSteps steps;
  Tool brush = build_tool(ToolOptions::of_kind(0));
  std::get<0>(brush).stroke.query.spacing = 0.2f;
  std::get<0>(brush).stroke.query.max_dabs = 20;
  auto sample = [](float x, float y, PointerPhase phase) {
    ToolPointerSample s = at(x, y, phase);
    s.pressure = 1.0f;
    return s;
  };
  dispatch_tool_step(brush, context, sample(3, 8, PointerPhase::Press), steps);
  dispatch_tool_step(brush, context, sample(10, 3, PointerPhase::Press), steps);
  EXPECT_TRUE(history.undo_steps().empty()) << "the cut stroke laid no dab";
  dispatch_tool_step(brush, context, sample(13, 3, PointerPhase::Drag), steps);
  auto result = dispatch_tool_step(brush, context, sample(13, 3, PointerPhase::Release), steps);
  ASSERT_TRUE(result.recorder);
  EXPECT_GT(scene.painted(), 0);
  history.push(std::move(result.recorder));
  EXPECT_EQ(history.undo_steps().size(), 1u);
}

// What a gesture of the paint brush lays down: a press starts the stroke
// and lays no dab by itself, so a click (press and release at one point)
// paints nothing and hands back no step (an undo that changes nothing); a
// release one spacing step
// away (here 0.05 world units: radius 0.1 x spacing 0.5; a view pixel is
// 0.0625) lays one dab halfway, a disc of the brush's radius.
TEST(ToolController, APaintBrushPressLaysNoDabAndOneSpacingStepLaysOne) {
  struct Row {
    const char* name;
    float release_x;
    bool dab;
  };
  for (const Row& row : {Row{"a click", 3.5f, false}, Row{"a release a pixel on", 4.5f, true}}) {
    BrushScene scene;
    ToolContext context = scene.context();
    context.camera = &scene.camera;
    ToolSteps steps;
    Tool brush = build_tool(ToolOptions::of_kind(0));
    std::get<0>(brush).stroke.query.spacing = 0.5f;
    std::get<0>(brush).stroke.query.max_dabs = 20;
    auto sample = [](float x, PointerPhase phase) {
      ToolPointerSample s = at(x, 8.5f, phase);
      s.pressure = 1.0f;
      return s;
    };
    dispatch_tool_step(brush, context, sample(3.5f, PointerPhase::Press), steps);
    EXPECT_EQ(scene.painted(), 0) << row.name << ": the press lays no dab";
    const auto result = dispatch_tool_step(brush, context, sample(row.release_x, PointerPhase::Release), steps);
    ASSERT_TRUE(result.finished) << row.name;
    if (!row.dab) {
      EXPECT_EQ(scene.painted(), 0) << row.name;
      EXPECT_FALSE(result.recorder) << row.name << ": no step for a stroke that painted nothing";
      continue;
    }
    ASSERT_TRUE(result.recorder) << row.name;
    const auto* recorder = dynamic_cast<const history::CanvasRecorder*>(result.recorder.get());
    ASSERT_NE(recorder, nullptr);
    // The disc of radius 0.1 world units is 6.4 texels across the 64-texel
    // layer: about pi x 6.4^2 = 129 texels, centred halfway between the two
    // samples' points (world (0.25, 0.53125): texel (16, 34)).
    EXPECT_NEAR(scene.painted(), 129, 12) << row.name;
    const Color centre = scene.canvas_of(1).get_pixel(16, 34);
    EXPECT_GT(centre.r, 0.9f) << row.name;
    EXPECT_EQ(scene.canvas_of(1).get_pixel(16, 44), Color{}) << row.name << ": outside the radius";
    EXPECT_EQ(recorder->recorded_tiles(), 1u) << row.name;
  }
}


// Spacing is a fraction of the radius, so a brush wide enough (here a step
// of 1 world unit, the whole quad, while the pen goes 6 pixels, 0.375
// units) lays no dab along the way: the stroke then lays one at its end,
// halfway between its first and latest points on the surface (world
// (0.40625, 0.53125): texel (26, 34)), also when the pen leaves the model
// before the release. A stroke that laid dabs gets none more, and a click
// none at all.
TEST(ToolController, APaintBrushStrokeShorterThanOneSpacingStepLaysOneDabAtItsEnd) {
  struct Row {
    const char* name;
    std::vector<float> drags;
    float release_x;
    float spacing;
    int painted;  // about; 0 for none
  };
  const std::vector<Row> rows = {
      {"ending on the model", {5.5f, 7.5f}, 9.5f, 10.0f, 129},
      {"ending off the model", {7.5f, 9.5f}, 20.0f, 10.0f, 129},
      {"a click", {}, 3.5f, 10.0f, 0},
  };
  for (const Row& row : rows) {
    BrushScene scene;
    ToolContext context = scene.context();
    context.camera = &scene.camera;
    ToolSteps steps;
    Tool brush = build_tool(ToolOptions::of_kind(0));
    std::get<0>(brush).stroke.query.spacing = row.spacing;
    std::get<0>(brush).stroke.query.max_dabs = 20;
    auto sample = [](float x, PointerPhase phase) {
      ToolPointerSample s = at(x, 8.5f, phase);
      s.pressure = 1.0f;
      return s;
    };
    dispatch_tool_step(brush, context, sample(3.5f, PointerPhase::Press), steps);
    for (float x : row.drags) dispatch_tool_step(brush, context, sample(x, PointerPhase::Drag), steps);
    EXPECT_EQ(scene.painted(), 0) << row.name << ": no dab along the way";
    const auto result = dispatch_tool_step(brush, context, sample(row.release_x, PointerPhase::Release), steps);
    ASSERT_TRUE(result.finished) << row.name;
    if (row.painted == 0) {
      EXPECT_EQ(scene.painted(), 0) << row.name;
      EXPECT_FALSE(result.recorder) << row.name;
      continue;
    }
    EXPECT_NEAR(scene.painted(), row.painted, 12) << row.name;
    EXPECT_GT(scene.canvas_of(1).get_pixel(26, 34).r, 0.9f) << row.name << ": the dab lies halfway";
    EXPECT_TRUE(result.recorder) << row.name;
  }

  // Dabs laid along the way: the release adds none of its own.
  BrushScene scene;
  ToolContext context = scene.context();
  context.camera = &scene.camera;
  ToolSteps steps;
  Tool brush = build_tool(ToolOptions::of_kind(0));
  std::get<0>(brush).stroke.query.spacing = 0.5f;
  std::get<0>(brush).stroke.query.max_dabs = 1;
  auto sample = [](float x, PointerPhase phase) {
    ToolPointerSample s = at(x, 8.5f, phase);
    s.pressure = 1.0f;
    return s;
  };
  dispatch_tool_step(brush, context, sample(3.5f, PointerPhase::Press), steps);
  dispatch_tool_step(brush, context, sample(4.5f, PointerPhase::Drag), steps);
  const int one = scene.painted();
  EXPECT_NEAR(one, 129, 12);
  dispatch_tool_step(brush, context, sample(4.7f, PointerPhase::Release), steps);
  EXPECT_EQ(scene.painted(), one) << "a fifth of a step on: no dab";
}

}  // namespace
}  // namespace core::state::tool
