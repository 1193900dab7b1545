#pragma once

// A core state over a plane in one 3D panel, drawn and composed with the
// test's GPU device: the display step's fixture, and the tools' preview
// fixture over it (a grey canvas the tools edit in red).

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "application/command/document_command.hpp"
#include "core/model/surface/plane_mesh.hpp"
#include "core/model/surface/rebuild.hpp"
#include "core/model/surface/runtime.hpp"
#include "core/state/editor/editor_action.hpp"
#include "core/state/gpu_access.hpp"
#include "core/state/testing/state_testing.hpp"
#include "core/state/tool/tests/paint_fixtures.hpp"
#include "core/state/viewport/camera_scene.hpp"
#include "core/state/viewport/viewport.hpp"
#include "gfx/tests/gpu_fixture.hpp"
#include "mathlib/color/picked_color.hpp"
#include "toolkit/core/platform_input_state.hpp"

namespace core::state::display_fixture {

namespace editor = core::state::editor;
using core::model::TextureSetDisplayMode;
using viewport::GBufferTexel;
using viewport::RefreshRect;

// The test's device as the shared GPU state; `present` false answers as a
// window without a GPU context yet.
class TestGpuState final : public viewport::GpuStateAccess {
 public:
  TestGpuState(const gfx::Device& device, const gfx::Queue& queue) : device_(device), queue_(queue) {}
  std::optional<viewport::GpuLease> try_lock_for_writing() override {
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock() || !present) return std::nullopt;
    return viewport::GpuLease{&device_, &queue_, std::move(lock)};
  }
  bool present = true;

 private:
  const gfx::Device& device_;
  const gfx::Queue& queue_;
  std::shared_mutex mutex_;
};

// A core state whose one 3D panel, 16 x 12 pixels, looks straight at a unit
// plane in the z = 0 plane that fills its middle; the plane's texture set
// (display mode `CpuDeferred`) has one layer with a constant colour.
class GpuDisplayStep : public gfx::testing::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    if (HasFatalFailure()) return;
    testing::store_product();
    StartEnvironment env;
    const auto data = std::filesystem::path(tree.dir("data"));
    const auto config = std::filesystem::path(tree / "config");
    env.data_dir = [data] { return std::optional(filesys::make_shared_path(data)); };
    env.config_dir = [config] { return std::optional(filesys::make_shared_path(config)); };
    env.print_line = [lines = lines](std::string_view line) { lines->emplace_back(line); };
    state = start_services(std::move(env));
    gpu_state = std::make_unique<TestGpuState>(device_, queue_);
    gpu = std::make_unique<editor::GpuAccess>(*gpu_state);

    auto& model = state->model;
    model.domains.custom.push_back(
        model::Domain::make("Color", model::CanvasFormat::ByteColor, model::DomainUsage::Color));
    model::layer::CanvasLayer layer;
    layer.resolution = {4, 4};
    layer.domain_storages = {model::layer::DomainStorage::disabled(),
                             model::layer::DomainStorage::constant({0.25f, 0.5f, 0.75f, 1.0f})};
    model::TextureSet set;
    set.display_mode = TextureSetDisplayMode::CpuDeferred;
    set.layers.push_back(std::move(layer));
    set.active_layer_idx = 0;
    model.texture_sets.push_back(std::move(set));
    model::MeshSurface plane = model::surface::make_surface(model::surface::build_plane_mesh(2, 2, 0.0f));
    ASSERT_TRUE(model::surface::rebuild_caches(plane, model.texture_sets, true));
    plane.texture_set_idx = 0;
    model.surfaces.surfaces.push_back(std::move(plane));
    model::surface::resolve_effective_visibility(model.surfaces);
    model.layout.panels[0].camera_3d.camera.position = {0.0f, 0.0f, 1.5f};
    // Framed already: the camera stays where the test put it.
    viewport::panel_runtime(model.layout.panels[0]).framed.push_back(model::ViewportSceneContent::Scene3d);
    state->sync_viewport_states();
  }

  void TearDown() override {
    // The state's GPU objects go before the device.
    gpu.reset();
    state.reset();
  }

  viewport::Viewport& viewport() { return state->render.viewports[0]; }
  void apply(editor::EditorAction action) { state->apply(std::move(action), gpu.get()); }
  // The panel's rectangle as the window reports it, at display scale 1.
  void place_panel(std::int32_t width, std::int32_t height) {
    toolkit::core::ViewportRecord record;
    record.right = width * 256;
    record.bottom = height * 256;
    state->set_viewport_rect(record, {});
  }
  GBufferTexel texel(int x, int y) {
    const auto& texels = viewport().cpu_texels;
    if (texels.width <= x || texels.height <= y) {
      GBufferTexel outside;
      outside.unused = 255;
      return outside;
    }
    return texels.texels[static_cast<std::size_t>(y * texels.width + x)];
  }
  std::vector<RefreshRect> uploads() {
    auto refresh = viewport().gbuffer_refresh.borrow();
    return *refresh ? *(*refresh)->upload.borrow() : std::vector<RefreshRect>{};
  }
  std::vector<RefreshRect> queued() {
    auto refresh = viewport().gbuffer_refresh.borrow();
    return *refresh ? (*refresh)->recompute : std::vector<RefreshRect>{};
  }
  void set_viewport_scale(settings::ViewportScale scale) {
    state->settings.settings->borrow_mut()->performance.viewport_scale.set(scale);
  }
  // A second, smaller plane half-way between the camera and the first, with
  // a texture set of its own in red, covering the panel's middle; the panel
  // placed and its texels composed.
  void add_front_plane() {
    auto& model = state->model;
    model.texture_sets.push_back(model.texture_sets[0]);
    model.texture_sets[1].layers[0].domain_storages[1] =
        model::layer::DomainStorage::constant({1.0f, 0.0f, 0.0f, 1.0f});
    auto mesh = model::surface::build_plane_mesh(2, 2, 0.0f);
    std::vector<mathlib::Vec3> moved;
    for (const mathlib::Vec3& p : mesh.positions.span()) moved.push_back({p.x * 0.25f, p.y * 0.25f, 0.75f});
    mesh.positions = model::SharedArray<mathlib::Vec3>(std::move(moved));
    model::MeshSurface front = model::surface::make_surface(std::move(mesh));
    ASSERT_TRUE(model::surface::rebuild_caches(front, model.texture_sets, true));
    front.texture_set_idx = 1;
    model.surfaces.surfaces.push_back(std::move(front));
    model::surface::resolve_effective_visibility(model.surfaces);
    place_panel(16, 12);
    apply(editor::SetSceneInspectorTab{1});
  }
  // Undo or redo one step. They draw with the window's GPU, which is not the
  // test's: the next action's display step (one that marks nothing itself)
  // shows them.
  void step_history(application::command::HistoryCommand::Kind kind) {
    state->handle_message(application::command::HistoryCommand(kind, 1), {});
    apply(editor::SetSceneInspectorTab{1});
  }

  filesys::testing::TmpdirOverride tree;
  std::shared_ptr<std::vector<std::string>> lines = std::make_shared<std::vector<std::string>>();
  std::unique_ptr<State> state;
  std::unique_ptr<TestGpuState> gpu_state;
  std::unique_ptr<editor::GpuAccess> gpu;
};

// The same panel, 48 x 36 pixels, with the camera nearer to the plane (it
// fills most of the panel), and the layer's colour a grey 16 x 16 canvas
// that the tools edit in opaque red.
class GpuToolPreview : public GpuDisplayStep {
 protected:
  void SetUp() override {
    GpuDisplayStep::SetUp();
    if (HasFatalFailure()) return;
    toolkit::core::PlatformInputState::install(input);
    auto& model = state->model;
    model.domains.custom[0].edit_enabled = true;
    model.domains.custom[0].paint_color.borrow_mut()->primary.set(mathlib::color::PickedColor({1, 0, 0, 1}));
    model::layer::CanvasLayer& layer = model.texture_sets[0].layers[0];
    layer.resolution = {16, 16};
    auto grey = tool::fixture::canvas(model::layer::PixelKind::Rgba8, 16, 16);
    for (std::uint64_t y = 0; y < 16; ++y)
      for (std::uint64_t x = 0; x < 16; ++x) grey.set_pixel(x, y, {0.5f, 0.5f, 0.5f, 1.0f});
    layer.domain_storages[1] = model::layer::DomainStorage::canvas(std::move(grey));
    model.texture_sets[0].display_tiles.resize({16, 16});
    model.surfaces.active_surface_idx = 0;
    model.layout.panels[0].camera_3d.camera.position = {0.0f, 0.0f, 1.0f};
    place_panel(48, 36);
    apply(editor::SetSceneInspectorTab{1});
  }
  void TearDown() override {
    toolkit::core::PlatformInputState::install(nullptr);
    GpuDisplayStep::TearDown();
  }

  void pointer(float x, float y, toolkit::core::PointerPhase phase) {
    apply(testing::viewport_pointer(0, x, y, static_cast<std::uint8_t>(phase)));
  }
  // Pixels of the panel's CPU texels in red (red well above green and blue).
  int red_texels() {
    const auto& texels = viewport().cpu_texels;
    int n = 0;
    for (const GBufferTexel& t : texels.texels) n += t.color[0] > t.color[1] + 16384 && t.color[0] > t.color[2] + 16384;
    return n;
  }
  bool red_at(int x, int y) {
    const GBufferTexel t = texel(x, y);
    return t.unused != 255 && t.color[0] > t.color[1] + 16384 && t.color[0] > t.color[2] + 16384;
  }
  // Texels of the layer's colour canvas in red.
  int red_layer_texels() {
    const auto& canvas = *state->model.texture_sets[0].layers[0].domain_storages[1].canvas();
    int n = 0;
    for (std::uint64_t y = 0; y < 16; ++y)
      for (std::uint64_t x = 0; x < 16; ++x) {
        const auto c = canvas.get_pixel(x, y);
        n += c.r > c.g + 0.25f && c.r > c.b + 0.25f;
      }
    return n;
  }

  std::shared_ptr<toolkit::core::PlatformInputState> input = std::make_shared<toolkit::core::PlatformInputState>();
};

}  // namespace core::state::display_fixture
