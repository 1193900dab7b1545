#pragma once

// A started core state drawn the way the window draws it, offscreen on the
// test's device: one viewport panel of 96 x 72 pixels inside a 128 x 96
// window, its four drawing objects recorded over the panel's box, the
// window's renderer running the core's GPU preparation (the render hooks,
// which also lend the device to the editor's GPU work between frames). The
// panel looks straight at a unit plane in the z = 0 plane whose texture set
// shows its layer's grey colour canvas (16 x 16) through the CPU texels; the
// paint brush is in use and paints opaque red. Any validation message fails
// the test.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/model/surface/plane_mesh.hpp"
#include "core/model/surface/rebuild.hpp"
#include "core/model/surface/runtime.hpp"
#include "core/state/editor/editor_action.hpp"
#include "core/state/gpu_access.hpp"
#include "core/state/testing/state_testing.hpp"
#include "core/state/tool/tests/paint_fixtures.hpp"
#include "core/state/viewport/camera_scene.hpp"
#include "core/state/viewport/draw_lists_draw.hpp"
#include "core/state/viewport/overlays_draw.hpp"
#include "core/state/viewport/reference_view_draw.hpp"
#include "core/state/viewport/scene_drawer.hpp"
#include "core/state/viewport/viewport.hpp"
#include "mathlib/color/picked_color.hpp"
#include "toolkit/core/platform_input_state.hpp"
#include "toolkit/draw_gpu/tests/gpu_frame_fixture.hpp"

namespace core::state::testing {

class GpuStateFrame : public StateTest {
 public:
  using Texel = std::array<std::uint8_t, 4>;

  // The window and the panel's box in it, in pixels.
  static constexpr std::uint32_t kWindowW = 128, kWindowH = 96;
  static constexpr int kPanelX = 16, kPanelY = 12, kPanelW = 96, kPanelH = 72;

  // The window's texel at panel pixel (x, y).
  static Texel at_panel(const std::vector<Texel>& texels, int x, int y) {
    return texels[static_cast<std::size_t>((kPanelY + y) * static_cast<int>(kWindowW) + kPanelX + x)];
  }

 protected:
  void SetUp() override {
    auto messages = messages_;
    toolkit::draw_gpu::GpuStartOptions options;
    options.validation = true;
    options.on_validation_message = [messages](std::string_view m) { messages->emplace_back(m); };
    options.report = [](std::string_view) {};
    auto ctx = toolkit::draw_gpu::gpu_start_offscreen(kWindowW, kWindowH, gfx::TextureFormat::Rgba8Unorm, options);
    ASSERT_TRUE(ctx) << ctx.error();
    ctx_ = std::make_unique<toolkit::draw_gpu::GpuContext>(std::move(*ctx));

    state = start();
    gpu = std::make_unique<editor::GpuAccess>(state->render_hooks);
    toolkit::core::PlatformInputState::install(input);
    build_scene();
  }

  void TearDown() override {
    toolkit::core::PlatformInputState::install(nullptr);
    // The state's GPU objects go before the device.
    renderer_.reset();
    gpu.reset();
    if (state) state->render_hooks.release_gpu_resources();
    state.reset();
    ctx_.reset();
    for (const std::string& m : *messages_) ADD_FAILURE() << "Vulkan validation: " << m;
  }

  void build_scene() {
    auto& model = state->model;
    model.domains.custom.push_back(
        model::Domain::make("Color", model::CanvasFormat::ByteColor, model::DomainUsage::Color));
    model.domains.custom[0].edit_enabled = true;
    model.domains.custom[0].paint_color.borrow_mut()->primary.set(mathlib::color::PickedColor({1, 0, 0, 1}));
    model::layer::CanvasLayer layer;
    layer.resolution = {16, 16};
    auto grey = tool::fixture::canvas(model::layer::PixelKind::Rgba8, 16, 16);
    for (std::uint64_t y = 0; y < 16; ++y)
      for (std::uint64_t x = 0; x < 16; ++x) grey.set_pixel(x, y, {0.5f, 0.5f, 0.5f, 1.0f});
    layer.domain_storages = {model::layer::DomainStorage::disabled(),
                             model::layer::DomainStorage::canvas(std::move(grey))};
    model::TextureSet set;
    set.display_mode = model::TextureSetDisplayMode::CpuDeferred;
    set.layers.push_back(std::move(layer));
    set.active_layer_idx = 0;
    set.display_tiles.resize({16, 16});
    model.texture_sets.push_back(std::move(set));
    model::MeshSurface plane = model::surface::make_surface(model::surface::build_plane_mesh(2, 2, 0.0f));
    ASSERT_TRUE(model::surface::rebuild_caches(plane, model.texture_sets, true));
    plane.texture_set_idx = 0;
    model.surfaces.surfaces.push_back(std::move(plane));
    model.surfaces.active_surface_idx = 0;
    model::surface::resolve_effective_visibility(model.surfaces);
    model.layout.panels[0].camera_3d.camera.position = {0.0f, 0.0f, 1.2f};
    // Framed already, in every view: the cameras stay where the test put
    // them.
    auto& framed = viewport::panel_runtime(model.layout.panels[0]).framed;
    framed = {model::ViewportSceneContent::Scene3d, model::ViewportSceneContent::Uv2d,
              model::ViewportSceneContent::ReferenceBoard};
    state->sync_viewport_states();
    state->editor.global_tool_state.radius[0].set(0.08f);
  }

  // One frame as the window draws it: the panel reports its box, the frame
  // hooks run in recording order, then the render (the core's preparation,
  // every prepare, the pass). The window's texels, row by row.
  std::vector<Texel> frame() {
    toolkit::core::ViewportRecord record;
    record.left = kPanelX * 256;
    record.top = kPanelY * 256;
    record.right = (kPanelX + kPanelW) * 256;
    record.bottom = (kPanelY + kPanelH) * 256;
    state->set_viewport_rect(record, {});
    toolkit::draw::Shape placeholder;
    placeholder.x = kPanelX;
    placeholder.y = kPanelY;
    placeholder.w = kPanelW;
    placeholder.h = kPanelH;
    std::vector<toolkit::core::Layer> layers;
    layers.emplace_back("test", nullptr);
    toolkit::draw::LayerShapes& shapes = toolkit::draw::layer_shapes(layers[0]);
    shapes.presented.shapes.assign(4, placeholder);
    shapes.presented.identities.resize(4);
    shapes.upload.dirty.set_full_upload();
    shapes.presented.draw_events.push_back({0, std::make_unique<viewport::ScenePanelDrawer>(0), 0});
    shapes.presented.draw_events.push_back({2, std::make_unique<viewport::OverlaysDraw>(0), 1});
    shapes.presented.draw_events.push_back({2, std::make_unique<viewport::ReferenceViewDraw>(0), 2});
    shapes.presented.draw_events.push_back({2, std::make_unique<viewport::DrawListsDraw>(0), 3});
    for (auto& event : shapes.presented.draw_events) event.callback->frame_hook(*state, placeholder, 1.0f);
    ::testing::internal::CaptureStdout();
    const toolkit::draw_gpu::FrameOutcome outcome =
        renderer_->render(*ctx_, {layers, state.get(), nullptr, &state->render_hooks});
    (void)::testing::internal::GetCapturedStdout();
    EXPECT_EQ(outcome, toolkit::draw_gpu::FrameOutcome::Rendered);
    return toolkit::draw_gpu::testing::read_texture(*ctx_, ctx_->offscreen_target);
  }

  void apply(editor::EditorAction action) { state->apply(std::move(action), gpu.get()); }

  // A pointer sample of the panel at panel pixel (x, y).
  void pointer(float x, float y, toolkit::core::PointerPhase phase) {
    apply(viewport_pointer(0, x, y, static_cast<std::uint8_t>(phase)));
  }

  viewport::Viewport& viewport() { return state->render.viewports[0]; }
  model::Panel& panel() { return state->model.layout.panels[0]; }

  std::shared_ptr<std::vector<std::string>> messages_ = std::make_shared<std::vector<std::string>>();
  std::unique_ptr<toolkit::draw_gpu::GpuContext> ctx_;
  std::unique_ptr<toolkit::draw_gpu::ShapeRenderer> renderer_ = std::make_unique<toolkit::draw_gpu::ShapeRenderer>();
  std::unique_ptr<State> state;
  // The editor's GPU work reaches the device through the state's render
  // hooks, as in the program.
  std::unique_ptr<editor::GpuAccess> gpu;
  std::shared_ptr<toolkit::core::PlatformInputState> input = std::make_shared<toolkit::core::PlatformInputState>();
};

}  // namespace core::state::testing
