// A viewport's render size after the viewport scale, its CPU texel refresh
// state, the linked-list pool sizes, the frame uniforms, the panel cameras'
// scene and the display invalidation.

#include <gtest/gtest.h>

#include <cmath>

#include "core/model/model.hpp"
#include "core/model/surface/plane_mesh.hpp"
#include "core/model/surface/rebuild.hpp"
#include "core/model/surface/runtime.hpp"
#include "core/render/texture_set_textures.hpp"
#include "core/state/viewport/camera_scene.hpp"
#include "core/state/viewport/framing.hpp"
#include "core/state/viewport/render/ppll.hpp"
#include "core/state/viewport/texture.hpp"
#include "core/state/viewport/viewport.hpp"
#include "toolkit/core/platform_input_state.hpp"

namespace core::state::viewport {
namespace {

using model::ViewportSceneContent;

// Returns a copy, so the borrow ends with the call and tests can borrow mutably afterwards. A
// viewport without a refresh state and one with an empty list both give an empty result; tests
// that need the difference check has_value.
std::vector<RefreshRect> recompute_of(const Viewport& v) {
  auto r = v.gbuffer_refresh.borrow();
  return *r ? (*r)->recompute : std::vector<RefreshRect>{};
}

// Sizes arrive in 1/256ths of a logical unit. The logical size is the input shifted right by 8;
// the render size is shifted by the viewport scale as well, with 2 as the largest extra shift. At
// Quarter, 256 * 9 = 2304 shifted by 10 gives 2, while its logical size is 9.
TEST(RenderSize, LogicalUnitsShiftedByTheViewportScale) {
  struct Case {
    const char* name;
    std::uint8_t scale;
    std::int32_t w, h;
    mathlib::IVec2 render;
  };
  const std::vector<Case> cases = {
      {"511 units are 1 pixel at Full", 0, 511, 512, {1, 2}},
      {"and 0 at Half", 1, 511, 512, {0, 1}},
      {"Quarter", 2, 1024 * 8, 256 * 9, {8, 2}},
      {"any other value is Quarter", 7, 1024 * 8, 256 * 9, {8, 2}},
      {"negative sizes round towards minus infinity", 0, -1, -257, {-1, -2}},
  };
  for (const auto& c : cases) {
    Viewport v;
    v.viewport_scale = c.scale;
    // The display scale of 2 must not enter either size; it is passed here to show that.
    EXPECT_TRUE(v.set_display_size(c.w, c.h, 2.0f)) << c.name;
    EXPECT_EQ(v.render_size, c.render) << c.name;
    EXPECT_EQ(v.logical_size, (mathlib::IVec2{c.w >> 8, c.h >> 8})) << c.name;
  }
}

// ensure_targets installs a refresh state where there is none, and set_display_size resets it when
// the render size changes.
TEST(RenderSize, ChangesResetThePresentRefreshOnly) {
  Viewport v;
  EXPECT_TRUE(v.set_display_size(100 * 256, 50 * 256, 1.0f));
  v.ensure_targets();
  EXPECT_EQ(recompute_of(v), (std::vector<RefreshRect>{{0, 0, 100, 50}}));
  {
    // The block ends the mutable borrow before the viewport is used again. Emptying the list makes
    // any later reset visible.
    auto r = v.gbuffer_refresh.borrow_mut();
    (*r)->recompute.clear();
    (*r)->full_refresh = false;
  }
  v.ensure_targets();
  EXPECT_TRUE(recompute_of(v).empty()) << "a present state stays as it is";

  // 100 * 256 + 255 still shifts down to 100, so the call reports no change and queues nothing,
  // yet it must store the new display scale.
  EXPECT_FALSE(v.set_display_size(100 * 256 + 255, 50 * 256, 3.0f)) << "the same render size";
  EXPECT_EQ(v.display_scale, 3.0f);
  EXPECT_TRUE(recompute_of(v).empty());

  v.viewport_scale = 1;
  // The units are the same as in the first call; only the extra shift differs: 25600 >> 9 = 50 and
  // 12800 >> 9 = 25.
  EXPECT_TRUE(v.set_display_size(100 * 256, 50 * 256, 3.0f)) << "a new scale halves the size";
  EXPECT_EQ(v.render_size, (mathlib::IVec2{50, 25}));
  EXPECT_EQ(recompute_of(v), (std::vector<RefreshRect>{{0, 0, 50, 25}}));
  EXPECT_TRUE((*v.gbuffer_refresh.borrow())->full_refresh);
  v.release_gbuffer_refresh();
  EXPECT_FALSE(v.gbuffer_refresh.borrow()->has_value());
}

// The size is packed with the height in the upper 16 bits and the width in the lower 16; the
// second argument is a limit in bytes.
TEST(LinkedLists, NodeCapacity) {
  const std::uint64_t big = 1ull << 30;
  // Eight nodes for each of 2073600 pixels would be 16588800. The expected count is lower and
  // equals 2^27 / 12 rounded down, so a ceiling applies well below the 2^30 passed in.
  EXPECT_EQ(PpllBuffers::node_capacity(1080u << 16 | 1920u, big), 11184810u);
  EXPECT_EQ(PpllBuffers::node_capacity(600u << 16 | 800u, big), 3840000u) << "eight nodes per pixel";
  // Twelve bytes hold exactly one node and eleven hold none, so the limit wins over the eight
  // nodes one pixel would get.
  EXPECT_EQ(PpllBuffers::node_capacity(1u << 16 | 1u, 12), 1u);
  EXPECT_EQ(PpllBuffers::node_capacity(1u << 16 | 1u, 11), 0u);
  EXPECT_EQ(PpllBuffers::node_capacity(0u << 16 | 5u, big), 0u);
  // 100 x 100 pixels need 40000 bytes at 4 bytes a head, one more than the limit, and the result
  // is 0 although some nodes would fit.
  EXPECT_EQ(PpllBuffers::node_capacity(100u << 16 | 100u, 39999), 0u) << "the heads do not fit";
}

// Matrices are stored column by column, so element (row, col) lies at col * 4 + row.
float at(const std::array<float, 16>& m, int row, int col) { return m[static_cast<std::size_t>(col * 4 + row)]; }

// The last argument of make_frame_data pairs an optional tool number with a flag that switches the
// background from 0.15 to 0.8. The viewport holds its own copy of the camera, so the test copies
// it again after each change of content or camera.
TEST(FrameUniforms, ContentSettingsAndTool) {
  model::Panel panel = model::new_panel();
  panel.settings_3d.wireframe_opacity.set(0.2f);
  panel.settings_3d.shaded_light_intensity.set(2.5f);
  Viewport v;
  v.render_size = {200, 100};
  v.render_camera = panel_render_camera(panel);

  auto f = make_frame_data(v, panel, {std::uint8_t{11}, true});
  EXPECT_EQ(f.viewport.overlays, 1u);
  // The panel asks for 0.2; this tool overrides it, and the same panel without a tool gets its 0.2
  // back below.
  EXPECT_EQ(f.viewport.wireframe_opacity, 1.0f) << "triangle selection shows the wireframe";
  EXPECT_EQ(f.viewport.light_intensity, 2.5f);
  EXPECT_EQ(f.viewport.shading_mode, 1u);
  EXPECT_EQ(f.viewport.theme_background_color[0], 0.8f);
  EXPECT_EQ(f.display_scale, 1.0f) << "a display scale of 0 is sent as 1";
  EXPECT_EQ(f.size[2], 1.0f / 200.0f);
  EXPECT_EQ(f.viewport.symm_color_x, 0xFF4646BEu);

  f = make_frame_data(v, panel, {std::nullopt, false});
  EXPECT_EQ(f.viewport.overlays, 0u);
  EXPECT_EQ(f.viewport.wireframe_opacity, 0.2f);
  EXPECT_EQ(f.viewport.theme_background_color[0], 0.15f);
  // The tool number alone selects the overlay value here: 11 gives 1, 12 gives 4, 0 gives 2, and
  // 13 gives 0 just as no tool does.
  EXPECT_EQ(make_frame_data(v, panel, {std::uint8_t{12}, false}).viewport.overlays, 4u);
  EXPECT_EQ(make_frame_data(v, panel, {std::uint8_t{13}, false}).viewport.overlays, 0u);
  EXPECT_EQ(make_frame_data(v, panel, {std::uint8_t{0}, false}).viewport.overlays, 2u);

  panel.content = ViewportSceneContent::Uv2d;
  panel.camera_2d.camera.size = 10.0f;
  v.render_camera = panel_render_camera(panel);
  f = make_frame_data(v, panel, {});
  // A UV panel ignores the 3D settings: the light is 1 although 2.5 is still set, and the
  // wireframe is 0.4 instead of 0.2.
  EXPECT_EQ(f.viewport.light_intensity, 1.0f);
  EXPECT_EQ(f.viewport.ambient_intensity, 0.3f);
  EXPECT_EQ(f.viewport.specular, 0.5f);
  EXPECT_EQ(f.viewport.roughness, 0.5f);
  EXPECT_EQ(f.viewport.environment_intensity, 1.0f);
  EXPECT_EQ(f.viewport.shading_mode, 0u);
  EXPECT_EQ(f.viewport.wireframe_opacity, 0.4f);
  EXPECT_EQ(f.viewport.uv_padding_opacity, 0.5f);
  // Size 10 in a 200 x 100 panel: 10 units across, 5 up.
  EXPECT_NEAR(at(f.view_proj, 0, 0), 2.0f / 10.0f, 1e-7f);
  EXPECT_NEAR(at(f.view_proj, 1, 1), 2.0f / 5.0f, 1e-7f);

  // A zero height must not end in a division by zero when the aspect is formed.
  v.render_size = {64, 0};
  v.display_scale = 1.5f;
  panel.content = ViewportSceneContent::Scene3d;
  v.render_camera = panel_render_camera(panel);
  f = make_frame_data(v, panel, {});
  // 0.5585054 radians is 32 degrees, so the expected scale is 1 / tan(16 degrees), about 3.487.
  // With aspect 1 the horizontal scale equals the vertical one.
  const float c = 1.0f / std::tan(0.5585054f / 2);
  EXPECT_NEAR(at(f.view_proj, 0, 0), c, 1e-4f) << "height 0: aspect 1";
  EXPECT_EQ(f.display_scale, 1.5f);
}

// Two planes of the same shape lie at z = 0 and z = 1, seen by the model's first panel through a
// 101 x 101 viewport.
class PanelCameras : public ::testing::Test {
 protected:
  // The installed input state is global, so it is removed again to keep it from reaching other
  // tests.
  void TearDown() override { toolkit::core::PlatformInputState::install(nullptr); }
  void SetUp() override {
    toolkit::core::PlatformInputState::install(input);
    for (float z : {0.0f, 1.0f}) {
      model::MeshSurface s = model::surface::make_surface(model::surface::build_plane_mesh(2, 2, 0.0f));
      auto mesh = s.source_mesh;
      std::vector<mathlib::Vec3> positions(mesh.positions.span().begin(), mesh.positions.span().end());
      for (auto& p : positions) p.z = z;
      s.source_mesh.positions = model::SharedArray<mathlib::Vec3>(positions);
      // The caches are built after the positions are moved; built earlier they would describe the
      // plane at its old height.
      ASSERT_TRUE(model::surface::rebuild_caches(s, {}, true));
      model.surfaces.surfaces.push_back(std::move(s));
    }
    model::surface::resolve_effective_visibility(model.surfaces);
    viewports.resize(1);
    viewports[0].set_display_size(101 * 256, 101 * 256, 1.0f);
  }
  std::shared_ptr<toolkit::core::PlatformInputState> input = std::make_shared<toolkit::core::PlatformInputState>();
  model::Model model = model::Model::make_empty();
  std::vector<Viewport> viewports;
  model::Panel& panel() { return model.layout.panels[0]; }
};

// One scene object is used throughout, so the second pick also shows that the scene follows later
// changes to the model.
TEST_F(PanelCameras, PickingIgnoresHiddenSurfaces) {
  PanelCameraScene scene(panel(), viewports[0], model);
  auto hit = scene.pick(41, 53);
  ASSERT_TRUE(hit);
  EXPECT_NEAR(hit->z, 1.0f, 1e-5f) << "the nearer plane";
  model.surfaces.surfaces[1].visibility_mute = true;
  // Muting only sets a flag; the effective visibility that picking relies on has to be resolved
  // again afterwards.
  model::surface::resolve_effective_visibility(model.surfaces);
  hit = scene.pick(41, 53);
  ASSERT_TRUE(hit);
  EXPECT_NEAR(hit->z, 0.0f, 1e-5f);
  const auto bounds = scene.scene_bounds();
  ASSERT_TRUE(bounds);
  EXPECT_LT(bounds->max.z, 0.5f) << "the hidden plane at z = 1 is left out";
}

// The refresh state serves as the sign of CPU texels. With fast navigation it is dropped when a
// drag starts, stays away while the camera moves, and comes back when the drag ends; without it
// the state is kept.
TEST_F(PanelCameras, NavigationAndTheCpuTexels) {
  PanelCameraScene scene(panel(), viewports[0], model);
  auto has_refresh = [&] { return viewports[0].gbuffer_refresh.borrow()->has_value(); };
  set_fast_viewport_navigation(false);
  scene.set_navigation(camera::NavigationKind::Started);
  EXPECT_TRUE(has_refresh()) << "every change installs a full-size state";
  EXPECT_EQ(recompute_of(viewports[0]), (std::vector<RefreshRect>{{0, 0, 101, 101}}));

  set_fast_viewport_navigation(true);
  scene.set_navigation(camera::NavigationKind::Started);
  EXPECT_FALSE(has_refresh()) << "a drag start draws the material textures";
  scene.notify_camera_changed();
  EXPECT_FALSE(has_refresh());
  scene.set_navigation(camera::NavigationKind::Ended);
  EXPECT_TRUE(has_refresh());
  // The setting is global and outlives the test, so it is put back to off.
  set_fast_viewport_navigation(false);
}

TEST_F(PanelCameras, ContentChoosesTheCamera) {
  panel().content = ViewportSceneContent::Uv2d;
  panel().camera_2d.camera.size = 4.0f;
  PanelCameraScene scene(panel(), viewports[0], model);
  EXPECT_FALSE(scene.camera().is_3d());
  // The 2D camera has no depth, so the z of 3 is dropped.
  scene.camera().set_position({1, 2, 3});
  EXPECT_EQ(panel().camera_2d.camera.position, (mathlib::Vec2{1, 2}));
  copy_render_camera(panel(), viewports[0]);
  EXPECT_EQ(viewports[0].render_camera.projection, (mathlib::camera::ProjectionType{mathlib::camera::Orthographic{4.0f}}));
  EXPECT_EQ(viewports[0].render_camera.far, 1.0f);
}

TEST_F(PanelCameras, FramingTravelsToTheBox) {
  // Without a box the call must leave the controller idle instead of starting a travel to nowhere.
  frame_panel_content(model, viewports, 0, std::nullopt, false);
  EXPECT_TRUE(panel_runtime(panel()).controller.is_idle()) << "nothing to frame";
  frame_panel_content(model, viewports, 0, mathlib::data::bvh::Aabb{{-1, -1, -1}, {1, 1, 1}}, true);
  EXPECT_TRUE(panel_runtime(panel()).controller.is_idle()) << "a modal interaction holds the editor";
  frame_panel_content(model, viewports, 0, mathlib::data::bvh::Aabb{{-1, -1, -1}, {1, 1, 1}}, false);
  EXPECT_FALSE(panel_runtime(panel()).controller.is_idle()) << "a travel to the box";
  // Thirty steps of 10 ms advance the travel by 300 ms, enough for it to arrive within the
  // tolerance below.
  for (int i = 0; i < 30; ++i) tick_panel_camera(panel(), viewports[0], model, std::nullopt, std::chrono::milliseconds(10));
  // Radius sqrt(3), 1.2 r / tan(16 degrees) from the centre.
  const float expected = 1.2f * std::sqrt(3.0f) / std::tan(0.5585054f / 2);
  // The box is centred on the origin, so the length of the position is the distance to the box:
  // 1.2 * 1.732 / 0.2867, about 7.25.
  EXPECT_NEAR(mathlib::length(panel().camera_3d.camera.position), expected, 1e-3f);
  // Each tick must also hand the moved camera to the viewport, or the picture would lag behind the
  // panel.
  EXPECT_EQ(viewports[0].render_camera.position, panel().camera_3d.camera.position);
}

// The second viewport never gets a refresh state, and refreshing must not create one for it.
TEST(RefreshViewports, QueuesTheWholeAreaOfViewportsWithCpuTexels) {
  std::vector<Viewport> viewports(2);
  viewports[0].render_size = {30, 20};
  viewports[0].ensure_targets();
  {
    auto r = viewports[0].gbuffer_refresh.borrow_mut();
    (*r)->recompute = {{0, 0, 5, 5}};
    (*r)->full_refresh = false;
    (*r)->recompute_requested = false;
  }
  // The flag is passed on as full_refresh: false queues the area and requests the recompute but
  // leaves full_refresh off, and the next call with true turns it on.
  refresh_viewports(viewports, false);
  EXPECT_EQ(recompute_of(viewports[0]), (std::vector<RefreshRect>{{0, 0, 30, 20}})) << "merged into the whole area";
  EXPECT_TRUE((*viewports[0].gbuffer_refresh.borrow())->recompute_requested);
  EXPECT_FALSE((*viewports[0].gbuffer_refresh.borrow())->full_refresh);
  refresh_viewports(viewports, true);
  EXPECT_TRUE((*viewports[0].gbuffer_refresh.borrow())->full_refresh);
  EXPECT_FALSE(viewports[1].gbuffer_refresh.borrow()->has_value());
}

// Only the first viewport has a refresh state, so only there can an area be queued; the second
// must stay without one.
TEST(DisplayInvalidation, QueuesEveryViewportAndDropsMaterialTextures) {
  std::vector<Viewport> viewports(2);
  viewports[0].render_size = {30, 20};
  viewports[0].ensure_targets();
  {
    auto r = viewports[0].gbuffer_refresh.borrow_mut();
    (*r)->recompute.clear();
  }
  viewports[0].tool_preview = true;
  std::vector<model::TextureSet> sets(1);
  // A material must be present beforehand, or the last check would pass without anything being
  // dropped.
  sets[0].material.set(std::make_unique<model::TextureSetMaterial>());
  invalidate_viewport_displays(viewports, sets);
  EXPECT_EQ(recompute_of(viewports[0]), (std::vector<RefreshRect>{{0, 0, 30, 20}}));
  EXPECT_FALSE(viewports[0].tool_preview);
  EXPECT_FALSE(viewports[1].gbuffer_refresh.borrow()->has_value());
  EXPECT_FALSE(sets[0].material.has_value());
}

}  // namespace
}  // namespace core::state::viewport
