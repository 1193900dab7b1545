// A panel's four drawing objects run by the window's own renderer, in the
// order the panel records them: the picture, the overlays, the reference
// board and the draw lists, each over the one before, inside the panel's
// rectangle only. The frame hooks that size the viewport, copy the lists'
// view and run the viewport update; the UV grid's values.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/model/model.hpp"
#include "core/model/surface/plane_mesh.hpp"
#include "core/model/surface/rebuild.hpp"
#include "core/model/surface/runtime.hpp"
#include "core/state/asset/asset_library.hpp"
#include "core/state/asset/tests/asset_fixture.hpp"
#include "core/state/viewport/draw_lists_draw.hpp"
#include "core/state/viewport/gpu_resources.hpp"
#include "core/state/viewport/overlays_draw.hpp"
#include "core/state/viewport/panel_draw_resources.hpp"
#include "core/state/viewport/reference_view_draw.hpp"
#include "core/state/viewport/render_hooks.hpp"
#include "core/state/viewport/scene_drawer.hpp"
#include "draw/shape_canvas_shapes.hpp"
#include "toolkit/draw_gpu/tests/gpu_frame_fixture.hpp"

namespace core::state::viewport {
namespace {

namespace tdg = toolkit::draw_gpu;
using model::ViewportSceneContent;
using Texel = std::array<std::uint8_t, 4>;

// The window and the panel's rectangle in it, in pixels.
constexpr std::uint32_t kWindowW = 64, kWindowH = 48;
constexpr int kPanelX = 8, kPanelY = 4, kPanelW = 48, kPanelH = 40;

// The application state as the drawing objects meet it; its viewport update
// is the test's.
struct DrawingState final : toolkit::core::AppState, ViewportDrawHost {
  RenderState& render;
  model::Model& model;
  std::function<void(std::size_t)> on_update;
  std::vector<std::size_t> updates;
  DrawingState(RenderState& r, model::Model& m) : render(r), model(m) {}
  RenderState& viewport_render_state() override { return render; }
  model::Model& viewport_model() override { return model; }
  FrameUniformInputs frame_uniform_inputs() const override { return {}; }
  void update_viewport(std::size_t panel) override {
    updates.push_back(panel);
    if (on_update) on_update(panel);
  }
};

toolkit::draw::Shape box(int x, int y, int w, int h) {
  toolkit::draw::Shape s;
  s.x = static_cast<std::int16_t>(x);
  s.y = static_cast<std::int16_t>(y);
  s.w = static_cast<std::int16_t>(w);
  s.h = static_cast<std::int16_t>(h);
  return s;
}

// One colour, one pixel.
model::ImageReference solid_image(model::U8Color color, mathlib::Vec2 position, float scale, bool visible) {
  model::ImageReference image;
  image.pixels = {color};
  image.resolution = {1, 1};
  image.position = position;
  image.scale = scale;
  image.visible = visible;
  return image;
}

class GpuPanelDraws : public ::testing::Test {
 protected:
  void SetUp() override {
    auto messages = messages_;
    tdg::GpuStartOptions options;
    options.validation = true;
    options.on_validation_message = [messages](std::string_view m) { messages->emplace_back(m); };
    options.report = [](std::string_view) {};
    auto ctx = tdg::gpu_start_offscreen(kWindowW, kWindowH, gfx::TextureFormat::Rgba8Unorm, options);
    ASSERT_TRUE(ctx) << ctx.error();
    ctx_ = std::make_unique<tdg::GpuContext>(std::move(*ctx));
    served_.emplace();
    hooks_.emplace(state_, model_, served_->library);
    state_.viewports.resize(1);
  }

  void TearDown() override {
    renderer_.reset();
    hooks_.reset();
    state_.viewports.clear();
    state_.renderer.borrow_mut()->reset();
    state_.panel_draw.borrow_mut()->reset();
    state_.environment = render::Environment::make_default();
    state_.neutral_environment = render::Environment::make_default();
    model_ = model::Model::make_empty();
    ctx_.reset();
    for (const std::string& m : *messages_) ADD_FAILURE() << "Vulkan validation: " << m;
  }

  // One frame of the panel's four objects over the panel's box, as the
  // window runs them: the frame hooks in recording order, then the render
  // (the core's preparation, every prepare, the pass).
  std::vector<Texel> frame() {
    const toolkit::draw::Shape placeholder = box(kPanelX, kPanelY, kPanelW, kPanelH);
    std::vector<toolkit::core::Layer> layers;
    layers.emplace_back("test", nullptr);
    toolkit::draw::LayerShapes& shapes = toolkit::draw::layer_shapes(layers[0]);
    shapes.presented.shapes.assign(4, placeholder);
    shapes.presented.identities.resize(4);
    shapes.upload.dirty.set_full_upload();
    shapes.presented.draw_events.push_back({0, std::make_unique<ScenePanelDrawer>(0), 0});
    shapes.presented.draw_events.push_back({2, std::make_unique<OverlaysDraw>(0), 1});
    shapes.presented.draw_events.push_back({2, std::make_unique<ReferenceViewDraw>(0), 2});
    shapes.presented.draw_events.push_back({2, std::make_unique<DrawListsDraw>(0), 3});
    for (auto& event : shapes.presented.draw_events) event.callback->frame_hook(app_, placeholder, 1.0f);
    ::testing::internal::CaptureStdout();
    const tdg::FrameOutcome outcome = renderer_->render(*ctx_, {layers, &app_, nullptr, &*hooks_});
    (void)::testing::internal::GetCapturedStdout();
    EXPECT_EQ(outcome, tdg::FrameOutcome::Rendered);
    return tdg::testing::read_texture(*ctx_, ctx_->offscreen_target);
  }

  std::vector<tdg::DrawRecord::Kind> draw_kinds() const {
    std::vector<tdg::DrawRecord::Kind> kinds;
    for (const tdg::DrawRecord& r : renderer_->last_draws()) kinds.push_back(r.kind);
    return kinds;
  }

  static Texel at(const std::vector<Texel>& texels, int x, int y) { return texels[y * kWindowW + x]; }

  static bool close_to(const Texel& a, const Texel& b, int tolerance = 2) {
    for (int c = 0; c < 4; ++c)
      if (std::abs(int{a[c]} - int{b[c]}) > tolerance) return false;
    return true;
  }

  static Texel window_background() {
    const tdg::testing::Rgba c = tdg::testing::background();
    Texel t;
    for (int i = 0; i < 4; ++i) t[i] = static_cast<std::uint8_t>(std::lround(c[i] * 255.0f));
    return t;
  }

  std::shared_ptr<std::vector<std::string>> messages_ = std::make_shared<std::vector<std::string>>();
  std::unique_ptr<tdg::GpuContext> ctx_;
  std::unique_ptr<tdg::ShapeRenderer> renderer_ = std::make_unique<tdg::ShapeRenderer>();
  RenderState state_;
  model::Model model_ = model::Model::make_empty();
  std::optional<asset::fixture::HandServedLibrary> served_;
  std::optional<RenderHooks> hooks_;
  DrawingState app_{state_, model_};
};

// The board camera shows one board unit per pixel around the origin: board
// x = window x - 32, board y = 24 - window y. Red covers the lower left
// quarter, blue (later in the list) the lower half from board x = -12 on, a
// hidden green image everything; the draw lists add a white rectangle over
// the red and a scene circle, which a board (no depth to test against)
// leaves out.
TEST_F(GpuPanelDraws, ReferenceBoardDrawsBackgroundImagesThenDrawLists) {
  auto& panel = model_.layout.panels[0];
  panel.content = ViewportSceneContent::ReferenceBoard;
  panel.camera_reference_board.camera.position = {0, 0};
  panel.camera_reference_board.camera.size = static_cast<float>(kPanelW);
  state_.viewports[0].render_camera = panel_render_camera(panel);
  model_.references.images.push_back(solid_image({255, 0, 0, 255}, {-100, -100}, 100, true));
  model_.references.images.push_back(solid_image({0, 255, 0, 255}, {-100, -100}, 200, false));
  model_.references.images.push_back(solid_image({0, 0, 255, 255}, {-12, -100}, 100, true));
  app_.on_update = [&](std::size_t) {
    auto lists = state_.viewports[0].overlay_lists.borrow_mut();
    lists->clear();
    lists->viewport.set_view(
        draw::ViewportView{lists->render_size[0], lists->render_size[1], lists->display_scale});
    lists->viewport.push_filled_rect({2, 22, 6, 8, 0xFFFFFFFFu});
    lists->scene.set_view(draw::SceneView{lists->render_size[0], lists->render_size[1], lists->camera, 1.0f});
    lists->scene.push_circle_3d({{0, 0, 0}, {0, 0, 1}, 5, 2, 0, 0, 0xFF00FFFFu});
  };

  // The core's preparation makes the images' GPU data before the prepare
  // steps, which add their bind groups: the first frame shows them.
  const std::vector<Texel> texels = frame();
  EXPECT_EQ(draw_kinds(), (std::vector<tdg::DrawRecord::Kind>{tdg::DrawRecord::Kind::Direct,
                                                               tdg::DrawRecord::Kind::Direct,
                                                               tdg::DrawRecord::Kind::Direct}))
      << "a board has no picture to composite";
  const Texel board{38, 38, 38, 255};  // the dark theme's 0.15 grey, away from the dots
  const Texel red{255, 0, 0, 255}, blue{0, 0, 255, 255}, white{255, 255, 255, 255};
  struct Row {
    const char* what;
    int x, y;
    Texel expected;
  } rows[] = {
      {"outside the panel", 2, 2, window_background()},
      {"outside the panel, right", 60, 40, window_background()},
      {"board, top left", 13, 6, board},
      {"board, top right (the hidden image is not drawn)", 45, 13, board},
      {"red image", 13, 40, red},
      {"blue over red where they overlap", 26, 38, blue},
      {"blue alone", 45, 38, blue},
      {"draw list over the images", 12, 30, white},
  };
  for (const Row& r : rows) {
    const Texel got = at(texels, r.x, r.y);
    EXPECT_TRUE(close_to(got, r.expected)) << r.what << ": (" << int{got[0]} << ", " << int{got[1]} << ", "
                                       << int{got[2]} << ", " << int{got[3]} << ")";
  }
  EXPECT_FALSE(state_.viewports[0].framebuffer.borrow()->has_value()) << "a board keeps no scene targets";
}

// A UV panel over a plane: its picture is composited first, then the
// overlays (symmetry lines, triangles, grid, wireframe) change the picture
// inside the panel and nowhere else; without an active surface the panel
// shows its picture alone.
TEST_F(GpuPanelDraws, OverlaysLieOnThePictureInsideThePanel) {
  model_.domains.custom.push_back(
      model::Domain::make("Color", model::CanvasFormat::ByteColor, model::DomainUsage::Color));
  model::layer::CanvasLayer layer;
  layer.resolution = {4, 4};
  layer.domain_storages = {model::layer::DomainStorage::disabled(),
                           model::layer::DomainStorage::constant({0.2f, 0.4f, 0.6f, 1.0f})};
  model::TextureSet set;
  set.layers.push_back(std::move(layer));
  set.active_layer_idx = 0;
  set.reference_resolution = {4, 4};
  set.display_tiles.resize({4, 4});
  model_.texture_sets.push_back(std::move(set));
  model::MeshSurface plane = model::surface::make_surface(model::surface::build_plane_mesh(2, 2, 0.0f));
  plane.texture_set_idx = 0;
  ASSERT_TRUE(model::surface::rebuild_caches(plane, {}, true));
  model_.surfaces.surfaces.push_back(std::move(plane));
  // The UV plane, whose symmetry lines go under the triangles.
  model_.surfaces.uv_plane = model::surface::make_surface(model::surface::build_plane_mesh(2, 2, 0.0f));
  model_.surfaces.uv_plane.texture_set_idx = 0;
  ASSERT_TRUE(model::surface::rebuild_caches(model_.surfaces.uv_plane, {}, true));
  model::surface::resolve_effective_visibility(model_.surfaces);

  auto& panel = model_.layout.panels[0];
  panel.content = ViewportSceneContent::Uv2d;
  panel.camera_2d.camera.position = {0, 0};
  panel.camera_2d.camera.size = 1.5f;
  state_.viewports[0].render_camera = panel_render_camera(panel);

  model_.surfaces.active_surface_idx = std::nullopt;
  (void)frame();
  const std::vector<Texel> bare = frame();
  model_.surfaces.active_surface_idx = 0;
  const std::vector<Texel> overlaid = frame();
  EXPECT_EQ(draw_kinds(), (std::vector<tdg::DrawRecord::Kind>{tdg::DrawRecord::Kind::Texture,
                                                               tdg::DrawRecord::Kind::Direct,
                                                               tdg::DrawRecord::Kind::Direct,
                                                               tdg::DrawRecord::Kind::Direct}));
  int changed_inside = 0;
  for (int y = 0; y < static_cast<int>(kWindowH); ++y) {
    for (int x = 0; x < static_cast<int>(kWindowW); ++x) {
      const bool inside = x >= kPanelX && x < kPanelX + kPanelW && y >= kPanelY && y < kPanelY + kPanelH;
      const bool same = at(bare, x, y) == at(overlaid, x, y);
      if (!inside) {
        ASSERT_TRUE(same) << "an overlay outside the panel at " << x << ", " << y;
      } else if (!same) {
        ++changed_inside;
      }
    }
  }
  EXPECT_GT(changed_inside, kPanelW * kPanelH / 10) << "the overlays cover the plane's UV square";

  // The grid follows the active layer: written on its first frame only.
  auto shared = state_.panel_draw.borrow();
  ASSERT_TRUE(shared->has_value() && (*shared)->grid.has_value());
  EXPECT_EQ((*shared)->grid->width, 4);
  EXPECT_EQ((*shared)->grid->aspect, 1.0f);
}

// The hooks before the frame's GPU work: the board object sizes the
// viewport from its box (300 x 200 pixels at display scale 2: 150 x 100)
// and runs the update; the draw-list object copies every free viewport's
// view into its lists first. A box without a rectangle, or lists in use,
// are left alone.
TEST_F(GpuPanelDraws, FrameHooksSizeTheViewportCopyTheViewAndRunTheUpdate) {
  model_.layout.panels.push_back(model::new_panel());
  model_.layout.distribution = model::PanelDistribution::Split;
  state_.viewports.resize(2);
  state_.viewports[1].render_size = {7, 9};
  state_.viewports[1].render_camera.near = 0.5f;

  std::array<std::uint32_t, 2> seen_size{};
  app_.on_update = [&](std::size_t) { seen_size = state_.viewports[0].overlay_lists.borrow()->render_size; };
  ReferenceViewDraw board(0);
  board.frame_hook(app_, box(0, 0, 300, 200), 2.0f);
  EXPECT_EQ(state_.viewports[0].logical_size, (mathlib::IVec2{150, 100}));
  EXPECT_EQ(state_.viewports[0].render_size, (mathlib::IVec2{150, 100}));
  EXPECT_EQ(app_.updates, (std::vector<std::size_t>{0}));

  toolkit::draw::Shape no_rect = box(0, 0, 10, 10);
  no_rect.type = 3;
  board.frame_hook(app_, no_rect, 1.0f);
  EXPECT_EQ(state_.viewports[0].render_size, (mathlib::IVec2{150, 100}));
  EXPECT_EQ(app_.updates.size(), 1u) << "no update without a rectangle";

  {
    auto held = state_.viewports[1].overlay_lists.borrow_mut();
    DrawListsDraw(0).frame_hook(app_, box(0, 0, 300, 200), 2.0f);
  }
  EXPECT_EQ(seen_size, (std::array<std::uint32_t, 2>{150, 100})) << "the view is copied before the update";
  EXPECT_EQ(state_.viewports[0].overlay_lists.borrow()->display_scale, 2.0f);
  EXPECT_EQ(state_.viewports[1].overlay_lists.borrow()->render_size, (std::array<std::uint32_t, 2>{0, 0}))
      << "lists in use keep their view";
  DrawListsDraw(1).frame_hook(app_, box(0, 0, 300, 200), 1.0f);
  const auto& second = *state_.viewports[1].overlay_lists.borrow();
  EXPECT_EQ(second.render_size, (std::array<std::uint32_t, 2>{7, 9}));
  EXPECT_EQ(second.camera.near, 0.5f);
  EXPECT_EQ(app_.updates, (std::vector<std::size_t>{0, 0, 1}));
}

// The grid's texel counts and aspect from the active surface's texture set.
TEST(UvGridValues, FollowTheActiveLayerAndTheReferenceResolution) {
  struct Row {
    const char* name;
    bool active_surface;
    bool active_layer;
    mathlib::IVec2 layer_size;
    mathlib::UVec2 reference;
    model::TextureSetUvAspectRatio mode;
    UvGridValues expected;
  } rows[] = {
      {"reference resolution 2048 x 1024", true, true, {512, 256}, {2048, 1024},
       model::TextureSetUvAspectRatio::ReferenceResolution, {512, 256, 0.5f}},
      {"square whatever the reference", true, true, {512, 256}, {2048, 1024},
       model::TextureSetUvAspectRatio::Square, {512, 256, 1.0f}},
      {"a layer of width 0 counts 1 texel", true, true, {0, 64}, {64, 64},
       model::TextureSetUvAspectRatio::ReferenceResolution, {1, 64, 1.0f}},
      {"a zero reference width keeps the plane square", true, true, {8, 8}, {0, 0},
       model::TextureSetUvAspectRatio::ReferenceResolution, {8, 8, 1.0f}},
      {"a zero reference height gives the smallest aspect", true, true, {8, 8}, {64, 0},
       model::TextureSetUvAspectRatio::ReferenceResolution, {8, 8, 0.0001f}},
      {"no active layer", true, false, {512, 256}, {2048, 1024},
       model::TextureSetUvAspectRatio::ReferenceResolution, {1, 1, 1.0f}},
      {"no active surface", false, true, {512, 256}, {2048, 1024},
       model::TextureSetUvAspectRatio::ReferenceResolution, {1, 1, 1.0f}},
  };
  for (const Row& r : rows) {
    model::Model m = model::Model::make_empty();
    model::TextureSet set;
    model::layer::CanvasLayer layer;
    layer.resolution = r.layer_size;
    set.layers.push_back(std::move(layer));
    if (r.active_layer) set.active_layer_idx = 0;
    set.reference_resolution = r.reference;
    set.uv_aspect_ratio = r.mode;
    m.texture_sets.push_back(std::move(set));
    model::MeshSurface surface;
    surface.texture_set_idx = 0;
    m.surfaces.surfaces.push_back(std::move(surface));
    if (r.active_surface) m.surfaces.active_surface_idx = 0;
    EXPECT_EQ(uv_grid_values(m), r.expected) << r.name;
  }
}

}  // namespace
}  // namespace core::state::viewport
