// The display blit as the core state runs it: every editor action given the
// GPU ends by composing the CPU texels of what it queued (a layer filled, a
// display mode switched, what a tool marked), the viewport-scale setting
// changes the panels' render sizes, and a panel's rectangle queues its CPU
// texels when its camera is at rest.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "application/command/document_command.hpp"
#include "core/state/tests/display_fixtures.hpp"
#include "core/state/viewport/viewport.hpp"

namespace core::state {
namespace {

namespace editor = core::state::editor;
using core::model::TextureSetDisplayMode;
using viewport::GBufferTexel;
using viewport::RefreshRect;
using display_fixture::GpuDisplayStep;
using display_fixture::GpuToolPreview;

// Colour channels as the g-buffer holds them: c x 65535, truncated.
constexpr std::array<std::uint16_t, 4> kQuarterHalf{16383, 32767, 49151, 65535};
constexpr std::array<std::uint16_t, 4> kRed{65535, 0, 0, 65535};

// The window's GPU is not the test's: the blit that the rectangle runs
// leaves the texels queued for the next action's display step.
TEST_F(GpuDisplayStep, APanelsRectangleQueuesItsTexels) {
  place_panel(16, 12);
  EXPECT_EQ(viewport().render_size, (mathlib::IVec2{16, 12}));
  EXPECT_EQ(queued(), (std::vector<RefreshRect>{{0, 0, 16, 12}})) << "a panel at rest shows CPU texels";
  apply(editor::SetSceneInspectorTab{1});
  EXPECT_EQ(texel(8, 6).color, kQuarterHalf) << "the plane's colour in the middle of the panel";
  EXPECT_EQ(texel(0, 0), GBufferTexel{}) << "nothing in the corner";
  EXPECT_EQ(uploads(), (std::vector<RefreshRect>{{0, 0, 16, 12}}));
  // The same rectangle again changes nothing; another size queues it all.
  place_panel(16, 12);
  EXPECT_TRUE(queued().empty());
  place_panel(20, 12);
  EXPECT_EQ(queued(), (std::vector<RefreshRect>{{0, 0, 20, 12}}));
}

TEST_F(GpuDisplayStep, AnActionEndsWithTheTexelsOfWhatItQueued) {
  place_panel(16, 12);
  viewport().gbuffer_refresh.borrow_mut()->value().upload.borrow_mut()->clear();
  apply(editor::FillLayer{0, 0, 1, {1.0f, 0.0f, 0.0f, 1.0f}});
  EXPECT_EQ(texel(8, 6).color, kRed) << "the filled colour shows at once";
  EXPECT_TRUE(queued().empty());
  EXPECT_EQ(uploads(), (std::vector<RefreshRect>{{0, 0, 16, 12}}));
  // What a tool marked on screen is composed by the next action's display
  // step (one that marks nothing itself), and only that.
  viewport().gbuffer_refresh.borrow_mut()->value().upload.borrow_mut()->clear();
  viewport().dirty.borrow_mut()->value().add_rect({2, 3, 4, 5});
  apply(editor::SetSceneInspectorTab{1});
  EXPECT_EQ(uploads(), (std::vector<RefreshRect>{{2, 3, 4, 5}}));
}

TEST_F(GpuDisplayStep, ADisplayModeSwitchDrawsThePickMapAgain) {
  place_panel(16, 12);
  // Drawn through the display textures, the plane is no texel of the CPU
  // g-buffer; back in the deferred mode it is again.
  apply(editor::SetTextureSetDisplayMode{0, TextureSetDisplayMode::GpuForward});
  EXPECT_EQ(texel(8, 6), GBufferTexel{});
  apply(editor::SetTextureSetDisplayMode{0, TextureSetDisplayMode::CpuDeferred});
  EXPECT_EQ(texel(8, 6).color, kQuarterHalf);
}

TEST_F(GpuDisplayStep, WithoutTheGpuTheRectanglesWait) {
  gpu_state->present = false;
  place_panel(16, 12);
  EXPECT_EQ(queued(), (std::vector<RefreshRect>{{0, 0, 16, 12}}));
  gpu_state->present = true;
  apply(editor::SetSceneInspectorTab{1});
  EXPECT_TRUE(queued().empty());
  EXPECT_EQ(texel(8, 6).color, kQuarterHalf);
}

// A second, smaller plane half-way between the camera and the first, with a
// texture set of its own in red, covers the panel's middle. Muting it, soloing
// the plane behind it, showing all, removing the soloed plane, and the undo
// and redo of each, show in the display step that ends them, as a user sees
// it in the next frame: the middle shows whichever plane is in front of what
// is shown.
TEST_F(GpuDisplayStep, SurfaceVisibilityChangesAndTheirUndoShowAtOnce) {
  add_front_plane();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(texel(8, 6).color, kRed) << "the front plane covers the middle";
  ASSERT_EQ(texel(8, 1).color, kQuarterHalf) << "the plane behind shows above it";

  using application::command::HistoryCommand;
  auto history = [&](HistoryCommand::Kind kind) { step_history(kind); };
  struct Step {
    const char* name;
    std::function<void()> act;
    std::array<std::uint16_t, 4> middle;
  };
  const Step steps[] = {
      {"mute the front plane", [&] { apply(editor::ToggleSurfaceMute{1}); }, kQuarterHalf},
      {"undo the mute", [&] { history(HistoryCommand::Kind::Undo); }, kRed},
      {"redo the mute", [&] { history(HistoryCommand::Kind::Redo); }, kQuarterHalf},
      {"show all", [&] { apply(editor::ShowAllSurfaces{}); }, kRed},
      {"undo show all", [&] { history(HistoryCommand::Kind::Undo); }, kQuarterHalf},
      {"redo show all", [&] { history(HistoryCommand::Kind::Redo); }, kRed},
      {"solo the plane behind", [&] { apply(editor::ToggleSurfaceSolo{0}); }, kQuarterHalf},
      {"undo the solo", [&] { history(HistoryCommand::Kind::Undo); }, kRed},
      {"redo the solo", [&] { history(HistoryCommand::Kind::Redo); }, kQuarterHalf},
      // The front plane, shown again only because the soloed one is gone.
      {"remove the soloed plane", [&] { apply(editor::RemoveSurface{0}); }, kRed},
      {"undo the removal", [&] { history(HistoryCommand::Kind::Undo); }, kQuarterHalf},
      {"redo the removal", [&] { history(HistoryCommand::Kind::Redo); }, kRed},
  };
  for (const Step& step : steps) {
    step.act();
    EXPECT_EQ(texel(8, 6).color, step.middle) << step.name;
  }
}

// The front plane's triangles hidden, shown again, inverted, and the
// unselected ones hidden, and the undo and redo of each, show in the display
// step that ends them: the middle shows the plane behind wherever the front
// plane's triangles are hidden. (The triangles reached the surface's GPU
// buffers only in the post-action pass after that step, and the pick map was
// not drawn again: the view kept showing the triangles as they were.)
// Selecting or deselecting changes no texel.
TEST_F(GpuDisplayStep, TriangleVisibilityChangesAndTheirUndoShowAtOnce) {
  add_front_plane();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(texel(8, 6).color, kRed) << "the front plane covers the middle";

  using application::command::HistoryCommand;
  const auto undo = [&] { step_history(HistoryCommand::Kind::Undo); };
  const auto redo = [&] { step_history(HistoryCommand::Kind::Redo); };
  struct Step {
    const char* name;
    std::function<void()> act;
    std::array<std::uint16_t, 4> middle;
  };
  const Step steps[] = {
      {"hide the front plane's triangles", [&] { apply(editor::SetAllTriangleVisibility{1, false}); }, kQuarterHalf},
      {"undo the hiding", undo, kRed},
      {"redo the hiding", redo, kQuarterHalf},
      {"show them again", [&] { apply(editor::SetAllTriangleVisibility{1, true}); }, kRed},
      {"undo the showing", undo, kQuarterHalf},
      {"redo the showing", redo, kRed},
      {"deselect the front plane's triangles", [&] { apply(editor::SetSurfaceTriangleSelection{1, false}); }, kRed},
      {"hide the unselected", [&] { apply(editor::HideUnselectedTriangles{1}); }, kQuarterHalf},
      {"undo hiding the unselected", undo, kRed},
      {"redo hiding the unselected", redo, kQuarterHalf},
      {"invert their visibility", [&] { apply(editor::InvertTriangleVisibility{1}); }, kRed},
      {"undo the inversion", undo, kQuarterHalf},
      {"redo the inversion", redo, kRed},
      {"invert it again", [&] { apply(editor::InvertTriangleVisibility{1}); }, kQuarterHalf},
  };
  for (const Step& step : steps) {
    step.act();
    EXPECT_EQ(texel(8, 6).color, step.middle) << step.name;
  }
}

// A square imported in front of the plane shows at once, as nothing (it has
// no texture set yet) over the plane's middle, and the texture set it is
// given then shows at once too.
TEST_F(GpuDisplayStep, AnImportedSurfaceAndItsTextureSetShowAtOnce) {
  auto& model = state->model;
  model.texture_sets.push_back(model.texture_sets[0]);
  model.texture_sets[1].layers[0].domain_storages[1] = model::layer::DomainStorage::constant({1.0f, 0.0f, 0.0f, 1.0f});
  place_panel(16, 12);
  apply(editor::SetSceneInspectorTab{1});
  ASSERT_EQ(texel(8, 6).color, kQuarterHalf);
  const auto obj = tree.file("square.obj",
                             "v -0.125 -0.125 0.75\nv 0.125 -0.125 0.75\nv 0.125 0.125 0.75\nv -0.125 0.125 0.75\n"
                             "vt 0.5 0.5\nf 1/1 2/1 3/1\nf 1/1 3/1 4/1\n");
  apply(editor::ImportMeshSurface{filesys::PersistentFile::file_system(obj)});
  ASSERT_EQ(model.surfaces.surfaces.size(), 2u);
  EXPECT_EQ(texel(8, 6), GBufferTexel{}) << "the square, without a texture set";
  EXPECT_EQ(texel(8, 1).color, kQuarterHalf) << "the plane above it";
  apply(editor::AssignTextureSetToSurface{1, 1});
  EXPECT_EQ(texel(8, 6).color, kRed) << "the square's texture set";
}

// The render size is the panel's size in pixels shifted right by 0, 1 or 2;
// the panel's own sizing afterwards keeps it, and the texels are made at
// that size.
TEST_F(GpuDisplayStep, TheViewportScaleSetsTheRenderSize) {
  struct Case {
    settings::ViewportScale scale;
    mathlib::IVec2 size;
  };
  for (const Case& c : {Case{settings::ViewportScale::Half, {8, 6}}, Case{settings::ViewportScale::Quarter, {4, 3}},
                        Case{settings::ViewportScale::Full, {17, 13}}}) {
    place_panel(17, 13);
    set_viewport_scale(c.scale);
    apply(editor::SetSceneInspectorTab{1});
    EXPECT_EQ(viewport().render_size, c.size) << static_cast<int>(c.scale);
    EXPECT_FALSE(viewport().set_display_size(17 * 256, 13 * 256, 1.0f)) << static_cast<int>(c.scale);
    place_panel(17, 13);
    EXPECT_EQ(viewport().cpu_texels.width, c.size.x);
    EXPECT_EQ(viewport().cpu_texels.height, c.size.y);
    EXPECT_EQ(texel(c.size.x / 2, c.size.y / 2).color, kQuarterHalf) << static_cast<int>(c.scale);
  }
}


// While the button is held, the gradient, filter, shape clip, stamp and
// decal show their effect in the panel's CPU texels (each pointer action
// ends with the display step) and leave the layer as it was; the release
// paints the layer and the panel keeps showing red there.
TEST_F(GpuToolPreview, TheCommitToolsShowTheirPreviewWhileTheButtonIsHeld) {
  using Phase = toolkit::core::PointerPhase;
  struct Case {
    const char* name;
    editor::ToolKind tool;
    // The pointer at step k (0 the press) of `steps`, in panel pixels.
    std::function<mathlib::Vec2(int k)> at;
    int steps;
    // A pixel the preview paints red.
    mathlib::IVec2 red;
  };
  const Case cases[] = {
      // Full paint where the drag starts, fading towards its end.
      {"gradient", editor::ToolKind::Gradient, [](int k) { return mathlib::Vec2{14.0f + 5.0f * k, 18.0f}; }, 4,
       {14, 18}},
      // A quarter of the panel's width to the right: the red channel at
      // full strength over the whole plane.
      {"filter", editor::ToolKind::Filter, [](int k) { return mathlib::Vec2{14.0f + 4.0f * k, 18.0f}; }, 4, {34, 8}},
      // A lasso round the middle, its points 7 pixels apart.
      {"shape clip", editor::ToolKind::ShapeClip,
       [](int k) {
         const float a = 0.7853982f * static_cast<float>(k);
         return mathlib::Vec2{24.0f + 9.0f * std::cos(a), 18.0f + 9.0f * std::sin(a)};
       },
       8, {24, 18}},
      // Anchored in the middle, sized by the drag.
      {"stamp", editor::ToolKind::Stamp, [](int k) { return mathlib::Vec2{24.0f + 3.0f * k, 18.0f}; }, 3, {24, 18}},
      // Under the pointer.
      {"decal", editor::ToolKind::Decal, [](int k) { return mathlib::Vec2{20.0f + 4.0f * k, 18.0f}; }, 1, {24, 18}},
  };
  state->editor.global_tool_state.radius[0].set(0.15f);
  ASSERT_EQ(red_texels(), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    apply(editor::SelectTool{c.tool});
    pointer(c.at(0).x, c.at(0).y, Phase::Down);
    for (int k = 1; k <= c.steps; ++k) pointer(c.at(k).x, c.at(k).y, Phase::Move);
    EXPECT_TRUE(red_at(c.red.x, c.red.y)) << "the preview in the panel before the release";
    EXPECT_GT(red_texels(), 20);
    EXPECT_EQ(red_layer_texels(), 0) << "the layer waits for the release";
    pointer(c.at(c.steps).x, c.at(c.steps).y, Phase::Up);
    EXPECT_GT(red_layer_texels(), 0) << "the release paints the layer";
    EXPECT_TRUE(red_at(c.red.x, c.red.y)) << "and the panel shows it";
    // Undone (the test's GPU shows it with the next action), the panel is
    // grey again for the next tool.
    state->handle_message(application::command::HistoryCommand(application::command::HistoryCommand::Kind::Undo, 1),
                          {});
    apply(editor::SetSceneInspectorTab{1});
    EXPECT_EQ(red_layer_texels(), 0);
    EXPECT_EQ(red_texels(), 0);
  }
}

// A preview that moves recomposes the panel where its last frame and its
// new one drew, not the whole panel, and the panel then shows what a whole
// recomposition shows; frames without input compose nothing.
TEST_F(GpuToolPreview, APreviewMoveComposesWhatItChangedAndIdleFramesNothing) {
  using Phase = toolkit::core::PointerPhase;
  struct Case {
    const char* name;
    editor::ToolKind tool;
    std::vector<mathlib::Vec2> path;  // the press, then moves; the last move is watched
  };
  const Case cases[] = {
      {"stamp", editor::ToolKind::Stamp, {{24, 18}, {28, 18}, {32, 18}}},  // moves past the 3-pixel throttle
      {"decal", editor::ToolKind::Decal, {{16, 12}, {20, 12}, {30, 22}}},
  };
  state->editor.global_tool_state.radius[0].set(0.08f);
  const int panel = 48 * 36;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    apply(editor::SelectTool{c.tool});
    pointer(c.path[0].x, c.path[0].y, Phase::Down);
    for (std::size_t k = 1; k + 1 < c.path.size(); ++k) pointer(c.path[k].x, c.path[k].y, Phase::Move);
    viewport().gbuffer_refresh.borrow_mut()->value().upload.borrow_mut()->clear();
    pointer(c.path.back().x, c.path.back().y, Phase::Move);
    int composed = 0;
    for (const RefreshRect& r : uploads()) composed += r.width * r.height;
    EXPECT_GT(composed, 0);
    EXPECT_LT(composed, panel / 4) << "a small dab's move";
    EXPECT_GT(red_texels(), 0);
    const std::vector<GBufferTexel> shown = viewport().cpu_texels.texels;
    viewport::queue_whole_viewport(viewport());
    apply(editor::SetSceneInspectorTab{1});
    EXPECT_TRUE(viewport().cpu_texels.texels == shown) << "nothing stale on screen";

    viewport().gbuffer_refresh.borrow_mut()->value().upload.borrow_mut()->clear();
    for (int frame = 0; frame < 3; ++frame) (void)state->tick(1.0 / 60.0, {});
    EXPECT_TRUE(uploads().empty()) << "idle frames";
    EXPECT_TRUE(queued().empty());
    EXPECT_TRUE(viewport().dirty.borrow()->value().rects.empty());
    pointer(c.path.back().x, c.path.back().y, Phase::Up);
    state->handle_message(application::command::HistoryCommand(application::command::HistoryCommand::Kind::Undo, 1),
                          {});
    apply(editor::SetSceneInspectorTab{1});
  }
}

// The panel switched to the UV view, framed, shows the grey canvas. Undo and
// redo of a stroke painted there, and selecting a surface whose texture set
// is of another size, make the UV plane anew: the panel goes on showing the
// texture set as the document holds it, and paint laid afterwards shows.
// (The new plane was built only by the post-action pass after the display
// step: the panel showed nothing until its picture was drawn again in full.)
TEST_F(GpuToolPreview, AUvPanelShowsItsTextureSetAfterWhatMakesItsPlaneAnew) {
  using Phase = toolkit::core::PointerPhase;
  using application::command::HistoryCommand;
  auto& model = state->model;
  // A second surface (only the UV panel shows it) with a texture set twice
  // the size, in blue.
  model.texture_sets.push_back(model.texture_sets[0]);
  model::layer::CanvasLayer& blue = model.texture_sets[1].layers[0];
  blue.resolution = {32, 32};
  blue.domain_storages[1] = model::layer::DomainStorage::constant({0.0f, 0.0f, 1.0f, 1.0f});
  model::MeshSurface second = model::surface::make_surface(model::surface::build_plane_mesh(2, 2, 0.0f));
  ASSERT_TRUE(model::surface::rebuild_caches(second, model.texture_sets, true));
  second.texture_set_idx = 1;
  model.surfaces.surfaces.push_back(std::move(second));
  model::surface::resolve_effective_visibility(model.surfaces);

  apply(editor::SetPanelContent{0, model::ViewportSceneContent::Uv2d});
  apply(editor::FrameScene{0});
  for (int i = 0; i < 40; ++i) (void)state->tick(0.01, {});
  viewport::queue_whole_viewport(viewport(), true);
  apply(editor::SetSceneInspectorTab{1});
  auto covered = [&] {
    int n = 0;
    for (const GBufferTexel& t : viewport().cpu_texels.texels) n += t.color[3] > 0;
    return n;
  };
  auto blue_texels = [&] {
    int n = 0;
    for (const GBufferTexel& t : viewport().cpu_texels.texels) n += t.color[2] > 60000 && t.color[0] < 1000;
    return n;
  };
  const int shown = covered();
  ASSERT_GT(shown, 300) << "the framed UV plane fills much of the panel";
  ASSERT_EQ(red_texels(), 0);
  const std::vector<GBufferTexel> grey = viewport().cpu_texels.texels;

  state->editor.global_tool_state.radius[0].set(0.1f);
  apply(editor::SelectTool{editor::ToolKind::PaintBrush});
  auto stroke = [&](float y) {
    pointer(12, y, Phase::Down);
    for (float x = 16; x <= 36; x += 4) pointer(x, y, Phase::Move);
    pointer(36, y, Phase::Up);
  };
  auto history = [&](HistoryCommand::Kind kind) { step_history(kind); };
  stroke(18);
  ASSERT_GT(red_layer_texels(), 0) << "the stroke paints the layer";
  ASSERT_GT(red_texels(), 20) << "and shows in the panel";
  const std::vector<GBufferTexel> painted = viewport().cpu_texels.texels;

  history(HistoryCommand::Kind::Undo);
  EXPECT_EQ(red_layer_texels(), 0);
  EXPECT_EQ(covered(), shown) << "undone";
  EXPECT_TRUE(viewport().cpu_texels.texels == grey) << "undone: the canvas as it was before the stroke";

  history(HistoryCommand::Kind::Redo);
  EXPECT_EQ(covered(), shown) << "redone";
  EXPECT_TRUE(viewport().cpu_texels.texels == painted) << "redone: the stroke again";

  history(HistoryCommand::Kind::Undo);
  EXPECT_TRUE(viewport().cpu_texels.texels == grey) << "undone again";
  stroke(24);
  EXPECT_GT(red_layer_texels(), 0) << "a stroke after the undo paints the layer";
  EXPECT_GT(red_texels(), 20) << "and shows in the panel";
  history(HistoryCommand::Kind::Undo);

  apply(editor::SelectSurface{1});
  EXPECT_EQ(covered(), shown) << "the other surface's texture set";
  EXPECT_EQ(blue_texels(), shown);
  apply(editor::SelectSurface{0});
  EXPECT_TRUE(viewport().cpu_texels.texels == grey) << "the first surface's again";

  // What the post-action pass changes of the plane, after the action's
  // display step, shows with the next one (the next frame's): another set of
  // the same size given to the active surface, and then its own set again
  // with a reference resolution that halves the plane's height.
  model.texture_sets.push_back(model.texture_sets[1]);
  model.texture_sets[2].layers[0].resolution = {16, 16};
  auto next_frame = [&] { apply(editor::SetSceneInspectorTab{1}); };
  apply(editor::AssignTextureSetToSurface{2, 0});
  next_frame();
  EXPECT_EQ(blue_texels(), shown) << "the set given to the active surface";
  apply(editor::AssignTextureSetToSurface{0, 0});
  next_frame();
  EXPECT_TRUE(viewport().cpu_texels.texels == grey) << "its own set again";
  apply(editor::SetTextureSetReferenceResolution{0, {32, 16}});
  next_frame();
  EXPECT_NEAR(covered(), shown / 2, shown / 10) << "a plane half as high";
}

}  // namespace
}  // namespace core::state
