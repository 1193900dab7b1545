// One 3D panel's scene passes on the device over a small document: the same
// opaque plane drawn through the deferred path (material textures), the
// per-pixel linked lists and the forward pass gives the same image; what a
// panel draws with no surface, as a reference board, and with the
// environment's GPU resources missing (a neutral environment is bound).

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/model/model.hpp"
#include "core/model/surface/plane_mesh.hpp"
#include "core/model/surface/rebuild.hpp"
#include "core/model/surface/runtime.hpp"
#include "core/render/environment_gpu.hpp"
#include "core/state/asset/asset_library.hpp"
#include "core/state/asset/tests/asset_fixture.hpp"
#include "core/state/viewport/gpu_resources.hpp"
#include "core/state/viewport/render/frame_passes.hpp"
#include "core/state/viewport/scene_drawer.hpp"
#include "core/state/viewport/texture.hpp"
#include "toolkit/draw_gpu/shape_renderer.hpp"
#include "viewport_gpu_fixture.hpp"

namespace core::state::viewport {
namespace {

using model::TextureSetDisplayMode;

constexpr std::int32_t kSize = 24;

class GpuScenePasses : public testing::ViewportGpuTest {
 protected:
  void SetUp() override {
    ViewportGpuTest::SetUp();
    if (HasFatalFailure()) return;
    served_.emplace();

    model_.domains.custom.push_back(
        model::Domain::make("Color", model::CanvasFormat::ByteColor, model::DomainUsage::Color));
    model_.domains.custom.push_back(
        model::Domain::make("Roughness", model::CanvasFormat::ByteChannel, model::DomainUsage::Roughness));
    model::layer::CanvasLayer layer;
    layer.resolution = {256, 256};
    layer.domain_storages = {model::layer::DomainStorage::disabled(),
                             model::layer::DomainStorage::constant({0.7f, 0.35f, 0.2f, 1.0f}),
                             model::layer::DomainStorage::constant({0.5f, 0.5f, 0.5f, 1.0f})};
    model::TextureSet set;
    set.layers.push_back(std::move(layer));
    set.display_tiles.resize({256, 256});
    model_.texture_sets.push_back(std::move(set));

    model::MeshSurface plane = model::surface::make_surface(model::surface::build_plane_mesh(2, 2, 0.0f));
    plane.texture_set_idx = 0;
    ASSERT_TRUE(model::surface::rebuild_caches(plane, {}, true));
    model_.surfaces.surfaces.push_back(std::move(plane));
    model::surface::resolve_effective_visibility(model_.surfaces);

    auto& camera = model_.layout.panels[0].camera_3d.camera;
    camera.position = {0.1f, 0.2f, 1.5f};
    camera.forward = {0, 0, -1};
    state_.viewports.resize(1);
    state_.viewports[0].set_display_size(kSize * 256, kSize * 256, 1.0f);
    state_.viewports[0].render_camera = camera;
  }

  // One frame of panel 0: preparation, framebuffer, uniforms, scene passes;
  // returns the framebuffer's colour texels (RGBA bytes).
  std::vector<std::array<std::uint8_t, 4>> frame(const std::function<void()>& before_passes = {}) {
    Viewport& viewport = state_.viewports[0];
    auto encoder = device_.create_command_encoder();
    EXPECT_TRUE(encoder);
    ::testing::internal::CaptureStdout();
    prepare_gpu_resources(state_, {model_, served_->library, {}}, ctx_, *encoder);
    {
      auto fb = viewport.framebuffer.borrow_mut();
      EXPECT_TRUE(ensure_framebuffer(*fb, device_, viewport.render_size));
    }
    update_viewport_texture_uniforms(viewport, model_.layout.panels[0], {}, device_, queue_);
    if (before_passes) before_passes();
    render_viewport_scene(state_, model_, device_, queue_, *encoder, 0);
    (void)::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(queue_.submit(encoder->finish()));
    EXPECT_TRUE(device_.poll(true));
    return read_color();
  }

  std::vector<std::array<std::uint8_t, 4>> read_color() {
    auto fb = state_.viewports[0].framebuffer.borrow();
    const gfx::Texture& t = (*fb)->color;
    const std::uint32_t bpr = 256;
    auto staging = made(device_.create_buffer(
        {"test::framebuffer", std::uint64_t{bpr} * kSize, gfx::BufferUsage::MapRead | gfx::BufferUsage::CopyDst}));
    auto encoder = device_.create_command_encoder();
    encoder->copy_texture_to_buffer({t, 0, {}}, {staging, {0, bpr, kSize}}, {kSize, kSize, 1});
    EXPECT_TRUE(queue_.submit(encoder->finish()));
    const std::vector<std::byte> raw = read_back(staging, std::uint64_t{bpr} * kSize);
    std::vector<std::array<std::uint8_t, 4>> out(kSize * kSize);
    for (int y = 0; y < kSize; ++y) std::memcpy(&out[y * kSize], raw.data() + y * bpr, kSize * 4);
    return out;
  }

  void set_mode(TextureSetDisplayMode mode) { model_.texture_sets[0].display_mode = mode; }

  // Takes the renderer's linked-list programs away (or gives them back), so
  // display-texture surfaces go through the forward pass.
  void hide_linked_lists() {
    auto renderer = state_.renderer.borrow_mut();
    if (*renderer) saved_lists_ = std::exchange((*renderer)->linked_lists, std::nullopt);
  }

  static int max_difference(const std::vector<std::array<std::uint8_t, 4>>& a,
                            const std::vector<std::array<std::uint8_t, 4>>& b) {
    int worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
      for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(int{a[i][c]} - int{b[i][c]}));
    return worst;
  }

  RenderState state_;
  model::Model model_ = model::Model::make_empty();
  // The test plays the thumbnail service thread.
  std::optional<asset::fixture::HandServedLibrary> served_;
  std::optional<render::LinkedListPrograms> saved_lists_;
};

// Pixels the plane covers and the background around it, by the camera: the
// plane spans -0.5 .. 0.5 and the camera at x = 0.1 sees its left edge
// inside the panel.
TEST_F(GpuScenePasses, DeferredLinkedListsAndForwardAgree) {
  set_mode(TextureSetDisplayMode::CpuDeferred);
  const auto deferred = frame();
  set_mode(TextureSetDisplayMode::GpuForward);
  const auto lists = frame();
  hide_linked_lists();
  const auto forward = frame();

  // The plane covers the centre; the corners show the background.
  const auto centre = deferred[(kSize / 2) * kSize + kSize / 2];
  const auto corner = deferred[0];
  EXPECT_NE(centre, corner);
  EXPECT_GT(centre[0], centre[2]) << "the plane's orange colour";
  // Up to 3/255: the deferred path keeps colour as 16-bit integers and
  // the normal as two floats, the display path samples 8-bit textures.
  EXPECT_LE(max_difference(deferred, forward), 3);
  EXPECT_LE(max_difference(deferred, lists), 3);
  EXPECT_EQ(forward[0], corner) << "the display path draws over the resolved background";
}

// With a flat normal map every path binds its normal-map programs (the
// validation layers check their groups) and they still agree.
TEST_F(GpuScenePasses, NormalMappedPathsAgree) {
  model::NormalMapData map;
  map.resolution = {2, 2};
  std::vector<std::uint8_t> pixels;
  for (int i = 0; i < 4; ++i) pixels.insert(pixels.end(), {128, 128, 255});
  map.pixels = model::SharedArray<std::uint8_t>(std::move(pixels));
  model_.surfaces.surfaces[0].normal_map = std::move(map);
  set_mode(TextureSetDisplayMode::CpuDeferred);
  const auto deferred = frame();
  set_mode(TextureSetDisplayMode::GpuForward);
  const auto lists = frame();
  hide_linked_lists();
  const auto forward = frame();
  EXPECT_TRUE(model_.surfaces.surfaces[0].normal_map->gpu.has_value()) << "uploaded on first use";
  EXPECT_LE(max_difference(deferred, forward), 3);
  EXPECT_LE(max_difference(deferred, lists), 3);
}

TEST_F(GpuScenePasses, NoSurfaceStillResolvesTheBackground) {
  const auto with_plane = frame();
  model_.surfaces.surfaces[0].visibility_mute = true;
  model::surface::resolve_effective_visibility(model_.surfaces);
  const auto empty = frame();
  for (const auto& texel : empty) EXPECT_EQ(texel, with_plane[0]);
}

TEST_F(GpuScenePasses, ReferenceBoardRecordsNothing) {
  const auto first = frame();
  model_.layout.panels[0].content = model::ViewportSceneContent::ReferenceBoard;
  model_.surfaces.surfaces[0].visibility_mute = true;
  model::surface::resolve_effective_visibility(model_.surfaces);
  EXPECT_EQ(frame(), first) << "the framebuffer keeps the last frame";
}

// Without the environment's GPU resources the resolve still has its group
// 2: a neutral environment, equal to the default one, is bound.
TEST_F(GpuScenePasses, MissingEnvironmentBindsTheNeutralOne) {
  model_.layout.panels[0].settings_3d.shading_mode.set(model::ShadingMode::Pbr);
  const auto lit = frame();
  const auto neutral = frame([&] { state_.environment.gpu.borrow_mut()->reset(); });
  EXPECT_TRUE(state_.neutral_environment.processed);
  EXPECT_LE(max_difference(lit, neutral), 1);
}

// The application state as the panel's drawing object meets it.
struct DrawingState final : toolkit::core::AppState, ViewportDrawHost {
  RenderState& render;
  model::Model& model;
  DrawingState(RenderState& r, model::Model& m) : render(r), model(m) {}
  RenderState& viewport_render_state() override { return render; }
  model::Model& viewport_model() override { return model; }
  FrameUniformInputs frame_uniform_inputs() const override { return {}; }
  void update_viewport(std::size_t) override {}
};

// The panel's drawing object sizes the viewport from its box at the display
// scale, draws the same image as the passes called directly, and hands it
// to the window.
TEST_F(GpuScenePasses, PanelDrawerRendersAndComposites) {
  const auto direct = frame();
  DrawingState app(state_, model_);
  ScenePanelDrawer drawer(0);
  toolkit::draw::Shape box;
  box.w = 2 * kSize;
  box.h = 2 * kSize;
  drawer.frame_hook(app, box, 2.0f);
  auto encoder = device_.create_command_encoder();
  ::testing::internal::CaptureStdout();
  prepare_gpu_resources(state_, {model_, served_->library, {}}, ctx_, *encoder);
  toolkit::draw::DrawPrepareContext prepare{&app, nullptr, &ctx_, &*encoder};
  drawer.prepare(prepare, box);
  (void)::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(queue_.submit(encoder->finish()));
  ASSERT_TRUE(device_.poll(true));
  EXPECT_EQ(state_.viewports[0].render_size, (mathlib::IVec2{kSize, kSize}));
  EXPECT_EQ(state_.viewports[0].logical_size, (mathlib::IVec2{kSize, kSize}));
  EXPECT_LE(max_difference(read_color(), direct), 0);
  toolkit::draw::DrawContext draw_ctx{&app, nullptr, nullptr, std::nullopt};
  drawer.draw(draw_ctx, 0);
  EXPECT_TRUE(draw_ctx.texture.has_value());
}

}  // namespace
}  // namespace core::state::viewport
