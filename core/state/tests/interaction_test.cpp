// The viewport interaction through the core state: pointer samples of a
// viewport panel reach the camera first, then a modal, then the active tool;
// a stroke paints the active layer and becomes one undo step; the modals
// edit the brush values and the stencil without history; a stroke still
// running when the history steps is ended first.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "application/command/document_command.hpp"
#include "core/model/surface/runtime.hpp"
#include "core/state/asset/tests/asset_fixture.hpp"
#include "core/state/tool/tool_state.hpp"
#include "core/state/editor/editor_action.hpp"
#include "core/state/gpu_access.hpp"
#include "core/state/testing/state_testing.hpp"
#include "core/state/tool/tests/paint_fixtures.hpp"
#include "core/state/viewport/camera_scene.hpp"
#include "core/state/viewport/viewport.hpp"
#include "mathlib/data/bvh/bvh.hpp"
#include "toolkit/core/platform_input_state.hpp"

namespace core::state {
namespace {

namespace tk = toolkit::core;
namespace editor = core::state::editor;
using application::command::HistoryCommand;
using core::model::layer::PixelKind;
using editor::InteractionState;
using editor::ModalKind;
using mathlib::Vec2;
using testing::StateTest;

enum Phase : std::uint8_t { Press = 0, Move = 1, Hover = 2, Release = 3 };

// A 16 x 16 pixel 3D panel looking at the unit quad (two triangles) of the
// active surface, whose texture set holds one 64 x 64 layer with a mask
// and a colour canvas; the panel's tool view shows, at pixel (i, j), the
// quad's point and UV ((i + 0.5) / 16, (j + 0.5) / 16). The colour domain
// paints opaque red. Painted directly into the canvases (display textures).
class Interaction : public StateTest {
 protected:
  Interaction() : state(start()) {
    input = std::make_shared<tk::PlatformInputState>();
    tk::PlatformInputState::install(input);
    build_scene();
  }
  ~Interaction() override { tk::PlatformInputState::install(nullptr); }

  void build_scene() {
    using namespace core::state::tool::fixture;
    auto& model = state->model;
    model.domains.custom.push_back(
        core::model::Domain::make("Color", core::model::CanvasFormat::ByteColor, core::model::DomainUsage::Color));
    model.domains.custom[0].edit_enabled = true;
    model.domains.custom[0].paint_color.borrow_mut()->primary.set(mathlib::color::PickedColor({1, 0, 0, 1}));

    core::model::layer::CanvasLayer layer;
    layer.resolution = {64, 64};
    layer.domain_storages.push_back(core::model::layer::DomainStorage::canvas(canvas(PixelKind::R8, 64, 64)));
    layer.domain_storages.push_back(core::model::layer::DomainStorage::canvas(canvas(PixelKind::Rgba8, 64, 64)));
    core::model::TextureSet set;
    set.layers.push_back(std::move(layer));
    set.active_layer_idx = 0;
    set.display_mode = core::model::TextureSetDisplayMode::GpuForward;
    set.display_tiles.resize({64, 64});
    model.texture_sets.push_back(std::move(set));

    core::model::MeshSurface surface = make_surface(grid(1, 0.0f));
    auto& rt = core::model::surface::surface_runtime(surface);
    std::vector<std::uint32_t> indices(rt.visibility_query.query_positions.span().size());
    for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<std::uint32_t>(i);
    rt.visibility_query.hierarchy = mathlib::data::bvh::Bvh::build(
        rt.visibility_query.query_positions.shared(), core::model::SharedArray<std::uint32_t>(indices).shared());
    // The run-time parts above are the surface's build: the post-action
    // pass leaves them.
    rt.needs_source_rebuild = false;
    rt.needs_query_rebuild = false;
    surface.symmetry.axis = {false, false, false};
    surface.texture_set_idx = 0;
    model.surfaces.surfaces.push_back(std::move(surface));
    model.surfaces.active_surface_idx = 0;

    model.layout = core::model::PanelLayout::make_default();
    auto& camera = model.layout.panels[0].camera_3d.camera;
    camera.position = {0.5f, 0.5f, 5.0f};
    camera.projection = mathlib::camera::Orthographic{1.0f};
    state->sync_viewport_states();
    viewport::Viewport& v = state->render.viewports[0];
    v.render_size = {16, 16};
    v.tool_blit_slots.resize(1);
    tool::ToolBlitSlot& slot = v.tool_blit_slots[0];
    slot.resolution = {16, 16};
    slot.pixels.resize(256);
    for (int j = 0; j < 16; ++j)
      for (int i = 0; i < 16; ++i) {
        const Vec2 w{(static_cast<float>(i) + 0.5f) / 16, (static_cast<float>(j) + 0.5f) / 16};
        tool::ToolBlitPixel& p = slot.pixels[static_cast<std::size_t>(i + j * 16)];
        p.position = {w.x, w.y, 0};
        p.uv = w;
        p.triangle = w.y <= w.x ? 0 : 1;
        p.barycentric = w.y <= w.x ? Vec2{1.0f - w.x, w.x - w.y} : Vec2{1.0f - w.y, w.x};
      }
    slot.domain_canvases.canvases = {canvas(PixelKind::R8, 16, 16), canvas(PixelKind::Rgba8, 16, 16)};
  }

  void pointer(float x, float y, Phase phase, std::size_t panel = 0) {
    tk::PointerInput s;
    s.x = x;
    s.y = y;
    s.pressure = 1.0f;
    s.phase = phase;
    state->apply(editor::ViewportPointer{panel, s}, &gpu);
  }
  void stroke(float x0, float x1, float y) {
    pointer(x0, y, Press);
    pointer((x0 + x1) * 0.5f, y, Move);
    pointer(x1, y, Move);
    pointer(x1, y, Release);
  }
  /// Texels of the colour canvas with some red.
  int painted() {
    const auto& canvas = *state->model.texture_sets[0].layers[0].domain_storages[1].canvas();
    int n = 0;
    for (std::uint64_t y = 0; y < 64; ++y)
      for (std::uint64_t x = 0; x < 64; ++x) n += canvas.get_pixel(x, y).r > 0.0f;
    return n;
  }
  /// The columns of the colour canvas's first and last texel with some red;
  /// (64, -1) when nothing is painted.
  std::pair<int, int> painted_columns() {
    const auto& canvas = *state->model.texture_sets[0].layers[0].domain_storages[1].canvas();
    int first = 64, last = -1;
    for (std::uint64_t y = 0; y < 64; ++y)
      for (std::uint64_t x = 0; x < 64; ++x)
        if (canvas.get_pixel(x, y).r > 0.0f) {
          first = std::min(first, static_cast<int>(x));
          last = std::max(last, static_cast<int>(x));
        }
    return {first, last};
  }
  void clear_canvas() {
    auto& storage = state->model.texture_sets[0].layers[0].domain_storages[1];
    storage = core::model::layer::DomainStorage::canvas(tool::fixture::canvas(PixelKind::Rgba8, 64, 64));
  }
  void history(HistoryCommand::Kind kind) { state->handle_message(HistoryCommand(kind, 1), {}); }
  void set_modal_behaviour(bool on_shortcut, bool vertical) {
    auto s = state->settings.settings->borrow_mut();
    s->tool.modal_control_behavior.set(on_shortcut ? settings::ModalControlBehavior::OnShortcutPress
                                                   : settings::ModalControlBehavior::OnPoinerDown);
    s->tool.modal_tweak_direction.set(vertical ? settings::ModalTweakDirection::Vertical
                                               : settings::ModalTweakDirection::Horizontal);
  }

  std::unique_ptr<State> state;
  std::shared_ptr<tk::PlatformInputState> input;
  editor::GpuAccess gpu{state->render_hooks};
};

// ---------------------------------------------------------------------------
// Strokes

TEST_F(Interaction, AStrokePaintsTheLayerAndUndoTakesItAway) {
  ASSERT_EQ(painted(), 0);
  pointer(4, 8, Press);
  EXPECT_EQ(state->editor.interaction, InteractionState::ToolStroke);
  ASSERT_NE(state->editor.running_stroke(), nullptr);
  EXPECT_EQ(state->editor.running_stroke()->layer, 0u);
  pointer(8, 8, Move);
  pointer(12, 8, Move);
  pointer(12, 8, Release);
  EXPECT_EQ(state->editor.interaction, InteractionState::Idle);
  const int after = painted();
  EXPECT_GT(after, 0);
  ASSERT_EQ(state->history.undo_steps().size(), 1u);
  EXPECT_EQ(state->history.undo_steps()[0]->name(), "Paint Brush");

  history(HistoryCommand::Kind::Undo);
  EXPECT_EQ(painted(), 0);
  history(HistoryCommand::Kind::Redo);
  EXPECT_EQ(painted(), after);
}

// A brush alpha image whose left half is white and right half black lets
// only one half of each dab paint: a vertical stroke then paints a band one
// brush radius wide on one side of its line instead of on both. Emptying
// the slot makes the dabs round again.
TEST_F(Interaction, TheBrushAlphaSlotShapesTheDabsUntilItIsEmptied) {
  using asset::fixture::Rgba8;
  std::vector<Rgba8> half(64 * 64, Rgba8{0, 0, 0, 255});
  for (std::size_t y = 0; y < 64; ++y)
    for (std::size_t x = 0; x < 32; ++x) half[y * 64 + x] = Rgba8{255, 255, 255, 255};
  tree.file("alphas/half.png", asset::fixture::farbfeld(64, 64, half));
  state->assets.add_folder(filesys::make_shared_path(tree / "alphas"));
  ASSERT_TRUE(asset::fixture::wait_until_loaded(state->assets));
  const asset::AssetEntry* entry = asset::fixture::find_entry(state->assets, state->assets.folders.size() - 1, "half.png");
  ASSERT_NE(entry, nullptr);
  const editor::AssetRef ref{filesys::make_shared_path(entry->name.str()), entry->id, static_cast<std::uint8_t>(entry->kind)};

  // How far the paint of a stroke down texel column 34 reaches to each side
  // of it.
  const auto reach = [&] {
    clear_canvas();
    pointer(8, 3, Press);
    for (float y = 4; y <= 13; y += 1) pointer(8, y, Move);
    pointer(8, 13, Release);
    const auto [first, last] = painted_columns();
    return std::pair{34 - first, last - 34};
  };
  const auto [round_left, round_right] = reach();
  const int round_texels = painted();
  ASSERT_GT(round_left, 3);
  EXPECT_NEAR(round_left, round_right, 1);

  state->apply(editor::UseAsset{ref, editor::AssetUsage::BrushAlpha});
  {
    std::shared_lock lock(state->editor.tools.active->lock);
    const tool::AssetSlot* slot = state->editor.tools.active->options.asset_slots()->get(tool::AssetSlotKind::BrushAlpha);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->entry.id, entry->id);
  }
  const auto [half_left, half_right] = reach();
  EXPECT_GE(std::max(half_left, half_right), round_left - 1);
  EXPECT_LE(std::min(half_left, half_right), 1);
  EXPECT_NEAR(painted(), round_texels / 2, round_texels / 10);

  state->apply(editor::SetAssetSlot{1});
  const auto [again_left, again_right] = reach();
  EXPECT_EQ(again_left, round_left);
  EXPECT_EQ(again_right, round_right);
}

// A slot whose asset no folder lists any more paints as an empty slot.
TEST_F(Interaction, ASlotWhoseFolderWasRemovedPaintsAsEmpty) {
  tree.file("alphas/black.png", asset::fixture::farbfeld_fill(8, 8, {0, 0, 0, 255}));
  state->assets.add_folder(filesys::make_shared_path(tree / "alphas"));
  ASSERT_TRUE(asset::fixture::wait_until_loaded(state->assets));
  const asset::AssetEntry* entry = asset::fixture::find_entry(state->assets, state->assets.folders.size() - 1, "black.png");
  ASSERT_NE(entry, nullptr);
  state->apply(editor::UseAsset{{filesys::make_shared_path("black.png"), entry->id, 0}, editor::AssetUsage::BrushAlpha});
  // A black brush alpha paints nothing while its folder is there.
  stroke(4, 12, 8);
  EXPECT_EQ(painted(), 0);
  state->assets.remove_folder(state->assets.folders.size() - 1);
  stroke(4, 12, 8);
  EXPECT_GT(painted(), 0);
}

TEST_F(Interaction, SamplesWithoutGpuAccessOrPanelDoNothing) {
  tk::PointerInput s;
  s.x = 4;
  s.y = 8;
  s.phase = Press;
  state->apply(editor::ViewportPointer{0, s}, nullptr);
  pointer(4, 8, Press, 3);
  EXPECT_EQ(state->editor.interaction, InteractionState::Idle);
  EXPECT_FALSE(state->editor.last_pointer);
}

TEST_F(Interaction, APressWithoutAnActiveLayerStartsNothing) {
  state->model.texture_sets[0].active_layer_idx.reset();
  stroke(4, 12, 8);
  EXPECT_EQ(state->editor.interaction, InteractionState::Idle);
  EXPECT_EQ(painted(), 0);
  EXPECT_TRUE(state->history.undo_steps().empty());
}

TEST_F(Interaction, TheCameraClaimsSamplesWhileItsNavigationKeyIsHeld) {
  // The default navigation preset activates with the space key.
  input->apply(tk::KeyStateInput{44, 1, 0});
  stroke(4, 12, 8);
  EXPECT_EQ(state->editor.interaction, InteractionState::Idle);
  EXPECT_EQ(painted(), 0);
  EXPECT_FALSE(state->editor.last_pointer) << "claimed samples move no anchor";
  input->apply(tk::KeyStateInput{44, 1, 1});
  stroke(4, 12, 8);
  EXPECT_GT(painted(), 0);
}

TEST_F(Interaction, AnchorsFollowTheSamples) {
  struct Row {
    Phase phase;
    bool hover_anchor;
  } rows[] = {{Hover, true}, {Move, false}, {Release, true}};
  for (const Row& r : rows) {
    state->editor.last_pointer.reset();
    state->editor.last_hover_pointer.reset();
    tk::PointerInput s;
    s.x = 3;
    s.y = 5;
    s.distance = 0.25f;
    s.phase = r.phase;
    state->apply(editor::ViewportPointer{0, s}, &gpu);
    ASSERT_TRUE(state->editor.last_pointer) << int(r.phase);
    EXPECT_EQ(state->editor.last_pointer->position, (Vec2{3, 5}));
    EXPECT_EQ(state->editor.last_pointer->panel, 0u);
    EXPECT_EQ(std::bit_cast<float>(state->editor.last_pointer->value), 0.25f);
    EXPECT_EQ(state->editor.last_hover_pointer.has_value(), r.hover_anchor) << int(r.phase);
  }
}

// A stroke still running when the history steps is ended first: its
// worker joined, its paint kept as a step, which the undo then takes away.
TEST_F(Interaction, UndoAndRedoDuringAStrokeEndItFirst) {
  pointer(4, 8, Press);
  pointer(12, 8, Move);
  const int during = painted();
  ASSERT_GT(during, 0);
  ASSERT_EQ(state->editor.interaction, InteractionState::ToolStroke);

  history(HistoryCommand::Kind::Undo);
  EXPECT_EQ(state->editor.interaction, InteractionState::Idle);
  EXPECT_EQ(painted(), 0);
  EXPECT_EQ(state->history.redo_steps().size(), 1u);

  pointer(4, 8, Press);
  pointer(12, 8, Move);
  history(HistoryCommand::Kind::Redo);
  EXPECT_EQ(state->editor.interaction, InteractionState::Idle);
  EXPECT_GT(painted(), 0) << "the cut stroke's step cleared the redo list: its paint stays";
  EXPECT_EQ(state->history.undo_steps().size(), 1u);
  // Later samples of the cut stroke start nothing without a press.
  pointer(14, 8, Move);
  EXPECT_EQ(state->editor.interaction, InteractionState::Idle);
}

// Camera actions reach the panel's camera through the dispatcher, but not
// while a stroke holds the editor.
TEST_F(Interaction, CameraActionsWaitWhileAStrokeRuns) {
  const tk::InputEvent wheel = tk::WheelInput{0.0f, 3.0f, 8.0f, 8.0f};
  const auto camera_now = [&] { return state->model.layout.panels[0].camera_3d.camera; };
  const auto before = camera_now();
  pointer(4, 8, Press);
  ASSERT_EQ(state->editor.interaction, InteractionState::ToolStroke);
  state->handle_message(*editor::box_editor_action(editor::ViewportCamera{0, wheel}), {});
  state->handle_message(*editor::box_editor_action(editor::ViewportCameraKey{wheel}), {});
  EXPECT_EQ(camera_now(), before);
  pointer(4, 8, Release);
  state->handle_message(*editor::box_editor_action(editor::ViewportCamera{0, wheel}), {});
  EXPECT_NE(camera_now(), before);
  EXPECT_EQ(state->render.viewports[0].render_camera, camera_now()) << "the ray camera follows";
}

// ---------------------------------------------------------------------------
// Modals

TEST_F(Interaction, AFlowModalFollowsThePointerByTwoHundredPixelsPerRange) {
  struct Row {
    bool vertical;
    Vec2 to;
    float flow;
  } rows[] = {
      {false, {110, 10}, 0.8f}, {false, {310, 10}, 1.0f}, {false, {-200, 10}, 0.0f}, {true, {10, -90}, 0.8f},
  };
  for (const Row& r : rows) {
    set_modal_behaviour(false, r.vertical);
    state->editor.global_tool_state.flow.set(0.3f);
    const auto stamp = state->editor.global_tool_state.flow.stamp();
    state->apply(editor::BeginModal{ModalKind::Flow});
    EXPECT_EQ(state->editor.interaction, InteractionState::Idle) << "armed only";
    lines->clear();
    pointer(10, 10, Press);
    ASSERT_EQ(state->editor.interaction, InteractionState::PointerModal);
    ASSERT_FALSE(lines->empty());
    EXPECT_EQ(lines->front(), "Start modal runtime: Flow");
    pointer(r.to.x, r.to.y, Move);
    EXPECT_NEAR(state->editor.global_tool_state.flow.get(), r.flow, 1e-6f);
    EXPECT_EQ(state->editor.global_tool_state.flow.stamp(), stamp) << "modals keep the stamp";
    state->editor.pointer_modal_flag = true;
    pointer(r.to.x, r.to.y, Release);
    EXPECT_EQ(state->editor.interaction, InteractionState::Idle);
    EXPECT_FALSE(state->editor.pointer_modal_flag);
    state->apply(editor::CancelModal{});
    EXPECT_FALSE(state->editor.pending_modal);
    EXPECT_EQ(painted(), 0) << "a modal press paints nothing";
  }
  EXPECT_TRUE(state->history.undo_steps().empty());
}

TEST_F(Interaction, TweakStepsDriveOnlyATweakModal) {
  pointer(3, 3, Hover);
  state->editor.global_tool_state.flow.set(0.3f);
  state->apply(editor::TweakDrag{100.0f});
  EXPECT_EQ(state->editor.global_tool_state.flow.get(), 0.3f) << "idle: nothing";

  state->apply(editor::BeginModalAtCenter{ModalKind::Flow});
  ASSERT_EQ(state->editor.interaction, InteractionState::TweakModal);
  EXPECT_EQ(state->editor.running_modal()->start_position, (Vec2{8, 8})) << "the viewport's centre";
  state->apply(editor::TweakDrag{100.0f});
  EXPECT_NEAR(state->editor.global_tool_state.flow.get(), 0.8f, 1e-6f);
  state->apply(editor::TweakDrag{50.0f});
  EXPECT_NEAR(state->editor.global_tool_state.flow.get(), 0.55f, 1e-6f) << "a distance from the start";
  pointer(200, 3, Move);
  EXPECT_NEAR(state->editor.global_tool_state.flow.get(), 0.55f, 1e-6f) << "pointer samples do not drive it";
  state->apply(editor::EndTweak{});
  EXPECT_EQ(state->editor.interaction, InteractionState::Idle);

  // A key's modal is driven by the pointer: tweak steps leave it.
  set_modal_behaviour(true, false);
  state->apply(editor::BeginModal{ModalKind::Flow});
  ASSERT_EQ(state->editor.interaction, InteractionState::PointerModal);
  state->apply(editor::TweakDrag{100.0f});
  EXPECT_NEAR(state->editor.global_tool_state.flow.get(), 0.55f, 1e-6f);
}

TEST_F(Interaction, StencilModalsMoveTurnAndScaleTheStencil) {
  set_modal_behaviour(true, false);
  pointer(12, 8, Hover);  // 4 pixels right of the centre (8, 8)
  state->apply(editor::BeginModal{ModalKind::StencilPosition});
  ASSERT_EQ(state->editor.interaction, InteractionState::PointerModal) << "starts at once at the last sample";
  pointer(15, 4, Hover);
  const viewport::Viewport& v = state->render.viewports[0];
  EXPECT_EQ(v.stencil_offset, (Vec2{3, -4}));
  state->apply(editor::CancelModal{});
  EXPECT_EQ(state->editor.interaction, InteractionState::Idle);

  state->apply(editor::BeginModal{ModalKind::StencilRotation});
  ASSERT_EQ(state->editor.interaction, InteractionState::PointerModal);
  // Centre (8 + 3, 8 - 4); the start lies at (15, 4), 4 right and 0 up of it.
  pointer(11, 12, Hover);  // a quarter turn, twice as far
  EXPECT_NEAR(v.stencil_rotation, std::acos(0.0f), 1e-5f);
  EXPECT_NEAR(v.stencil_scale, 400.0f, 1e-3f);
  pointer(11.5f, 4, Hover);  // back onto the start's side, an eighth as far
  EXPECT_NEAR(v.stencil_rotation, 0.0f, 1e-5f);
  EXPECT_NEAR(v.stencil_scale, 25.0f, 1e-3f);
  state->apply(editor::CancelModal{});

  // Starting at the centre itself: the start distance counts as 0.001 and
  // the scale never falls below 1.
  pointer(11, 4, Hover);
  state->apply(editor::BeginModal{ModalKind::StencilRotation});
  pointer(11, 4, Hover);
  EXPECT_EQ(v.stencil_scale, 1.0f);
  EXPECT_TRUE(state->history.undo_steps().empty());
}

TEST_F(Interaction, ARadiusModalMeasuresAtTheSurfaceOrTheOrigin) {
  set_modal_behaviour(true, false);
  auto& radius = state->editor.global_tool_state.radius[0];
  // Orthographic, 1 unit across 16 pixels: 0.1 is 1.6 pixels; 8 more pixels
  // make 9.6 pixels, 0.6 units.
  radius.set(0.1f);
  pointer(4, 4, Hover);
  state->apply(editor::BeginModal{ModalKind::Radius});
  pointer(12, 4, Hover);
  EXPECT_NEAR(radius.get(), 0.6f, 1e-5f);
  state->apply(editor::CancelModal{});

  // A perspective camera with the world origin behind it, over a pixel that
  // shows no surface: the radius becomes 1e-4.
  auto& camera = state->render.viewports[0].render_camera;
  camera = mathlib::camera::Camera{};
  camera.position = {0, 0, -5};
  camera.forward = {0, 0, -1};
  state->render.viewports[0].tool_blit_slots[0].pixels[0].triangle = tool::ToolBlitPixel::kNoTriangle;
  pointer(0, 0, Hover);
  state->apply(editor::BeginModal{ModalKind::Radius});
  EXPECT_EQ(radius.get(), 1e-4f);
}

TEST_F(Interaction, AReferenceBoardPressSamplesTheTopmostImage) {
  // Two 2 x 2 images of scale 4: A over [-4, 4) x [-4, 4), B over [0, 8) x
  // [-4, 4) (later, so on top). Each is red but for its bottom-left pixel.
  auto image = [](mathlib::Vec2 at, std::uint8_t value) {
    core::model::ImageReference r;
    r.resolution = {2, 2};
    r.pixels.assign(4, core::model::U8Color{value, 0, 0, 255});
    r.pixels[2] = core::model::U8Color{0, 0, value, 255};  // rows run from the top
    r.position = at;
    r.scale = 4.0f;
    return r;
  };
  auto& refs = state->model.references.images;
  refs.push_back(image({-4, -4}, 51));
  refs.push_back(image({0, -4}, 102));
  state->model.layout.panels[0].content = core::model::ViewportSceneContent::ReferenceBoard;
  // An orthographic board view 16 units across 16 pixels: pixel p lies at
  // 8 (2 p / 15 - 1) across and 8 (1 - 2 p / 15) up.
  auto& camera = state->render.viewports[0].render_camera;
  camera = mathlib::camera::Camera{};
  camera.position = {0, 0, 1};
  camera.projection = mathlib::camera::Orthographic{16.0f};
  struct Row {
    Vec2 pixel;  // board point in the comment
    float red, blue;
  } rows[] = {
      {{4.6875f, 4.6875f}, 0.2f, 0.0f},    // (-3, 3): A's top-left pixel
      {{4.6875f, 10.3125f}, 0.0f, 0.2f},   // (-3, -3): A's bottom-left pixel
      {{10.3125f, 10.3125f}, 0.0f, 0.4f},  // (3, -3): B lies on top of A
  };
  for (const Row& r : rows) {
    pointer(r.pixel.x, r.pixel.y, Press);
    pointer(r.pixel.x, r.pixel.y, Release);
    EXPECT_EQ(state->editor.interaction, InteractionState::Idle);
    const auto got = state->model.domains.custom[0].paint_color.borrow()->primary.get().rgba;
    EXPECT_NEAR(got.r, r.red, 1e-6f);
    EXPECT_NEAR(got.b, r.blue, 1e-6f);
    EXPECT_NEAR(got.a, 1.0f, 1e-6f);
  }
  EXPECT_EQ(painted(), 0);
  EXPECT_TRUE(state->history.undo_steps().empty());
}

}  // namespace
}  // namespace core::state
