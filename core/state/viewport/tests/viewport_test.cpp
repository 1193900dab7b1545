// The viewport list against the layout, and a viewport's g-buffer targets
// and the upload of its CPU texels, read back from the device.

#include <gtest/gtest.h>

#include <vector>

#include "core/model/layout.hpp"
#include "core/state/viewport/render/gbuffer.hpp"
#include "core/state/viewport/viewport.hpp"
#include "viewport_gpu_fixture.hpp"

namespace core::state::viewport {
namespace {

using mathlib::camera::Camera;
using mathlib::camera::Orthographic;
using mathlib::camera::Perspective;
using model::PanelDistribution;

TEST(ViewportList, FollowsThePanelCountOfTheLayout) {
  model::PanelLayout layout = model::PanelLayout::make_default();
  layout.panels.push_back(model::new_panel());
  layout.distribution = PanelDistribution::Split;
  std::vector<Viewport> viewports;
  sync_viewports_with_layout(layout, viewports);
  ASSERT_EQ(viewports.size(), 2u);
  viewports[0].render_size = {800, 600};

  // The same count keeps the viewports (and what they hold).
  sync_viewports_with_layout(layout, viewports);
  ASSERT_EQ(viewports.size(), 2u);
  EXPECT_EQ(viewports[0].render_size, (mathlib::IVec2{800, 600}));

  // Split to Single: both go, one fresh viewport comes.
  layout.distribution = PanelDistribution::Single;
  sync_viewports_with_layout(layout, viewports);
  ASSERT_EQ(viewports.size(), 1u);
  EXPECT_EQ(viewports[0].render_size, (mathlib::IVec2{0, 0}));
}

TEST(ViewportList, RenderCamerasComeFromThePanels) {
  model::PanelLayout layout = model::PanelLayout::make_default();
  layout.panels.push_back(model::new_panel());
  layout.panels.push_back(model::new_panel());
  layout.distribution = PanelDistribution::Split;
  layout.panels[0].camera_3d.camera.position = {1, 2, 3};
  layout.panels[1].content = model::ViewportSceneContent::Uv2d;
  layout.panels[1].camera_2d.camera = {{0.25f, -0.5f}, 3.0f, {1.0f, 0.0f}};

  std::vector<Viewport> viewports;
  sync_viewports_with_layout(layout, viewports);
  ASSERT_EQ(viewports.size(), 2u);
  EXPECT_EQ(viewports[0].render_camera, layout.panels[0].camera_3d.camera);
  Camera uv;
  uv.position = {0.25f, -0.5f, 0.0f};
  uv.forward = {0.0f, 0.0f, -1.0f};
  uv.up = {1.0f, 0.0f, 0.0f};
  uv.near = 0.0f;
  uv.far = 1.0f;
  uv.projection = Orthographic{3.0f};
  EXPECT_EQ(viewports[1].render_camera, uv);

  // A reference board in the first panel, and fewer panels than the count:
  // the viewport without a panel keeps the default camera.
  layout.panels[0].content = model::ViewportSceneContent::ReferenceBoard;
  layout.panels[0].camera_reference_board.camera = {{5.0f, 6.0f}, 20.0f, {0.0f, 1.0f}};
  layout.panels.resize(1);
  viewports.clear();
  sync_viewports_with_layout(layout, viewports);
  EXPECT_EQ(std::get<Orthographic>(viewports[0].render_camera.projection).width, 20.0f);
  EXPECT_EQ(viewports[0].render_camera.position, (mathlib::Vec3{5.0f, 6.0f, 0.0f}));
  EXPECT_EQ(viewports[1].render_camera.position, (mathlib::Vec3{0.0f, 0.0f, 5.0f}));
  EXPECT_EQ(std::get<Perspective>(viewports[1].render_camera.projection).fov_y, 0.5585053f);
  EXPECT_EQ(viewports[1].render_camera.near, 0.01f);
  EXPECT_EQ(viewports[1].render_camera.far, 100.0f);
}

TEST(GBufferKey, HeightAboveWidthInSixteenBitsEach) {
  EXPECT_EQ(gbuffer_size_key({800, 600}), 39'322'400u);
  EXPECT_EQ(gbuffer_size_key({65535, 1}), 0x1FFFFu);
  // Sides the key cannot hold are refused rather than cut to 16 bits.
  EXPECT_EQ(gbuffer_size_key({65536, 8}), std::nullopt);
  EXPECT_EQ(gbuffer_size_key({8, 70000}), std::nullopt);
  EXPECT_EQ(gbuffer_size_key({0, 8}), std::nullopt);
  EXPECT_EQ(gbuffer_size_key({-8, 8}), std::nullopt);
}

// The CPU texel at (x, y) of the viewports below.
GBufferTexel texel_at(std::int32_t x, std::int32_t y) {
  const auto v = static_cast<std::uint16_t>(y * 1000 + x);
  return {{v, static_cast<std::uint16_t>(v + 1), 65535, static_cast<std::uint16_t>(x)},
          static_cast<std::uint8_t>(x),
          static_cast<std::uint8_t>(y),
          static_cast<std::uint8_t>(x + y),
          99};
}

CpuGBufferTexels cpu_texels(std::int32_t w, std::int32_t h) {
  CpuGBufferTexels t;
  t.width = w;
  t.height = h;
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x) t.texels.push_back(texel_at(x, y));
  return t;
}

class GpuViewportGBuffer : public testing::ViewportGpuTest {
 protected:
  void prepare(std::vector<Viewport>& viewports) {
    prepare_viewport_gbuffers(viewports, device_, queue_);
    flush();
  }

  const ViewportGBuffer* gbuffer(const Viewport& v) {
    auto slot = v.gbuffer.borrow();
    return *slot ? &**slot : nullptr;
  }
};

TEST_F(GpuViewportGBuffer, TargetsFollowTheRenderSize) {
  std::vector<Viewport> viewports(1);
  viewports[0].render_size = {800, 600};
  prepare(viewports);
  const ViewportGBuffer* g = gbuffer(viewports[0]);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->size_key, 39'322'400u);
  for (const gfx::Texture* t : {&g->normal, &g->color_alpha, &g->metal_roughness_bump}) {
    EXPECT_EQ(t->width(), 800u);
    EXPECT_EQ(t->height(), 600u);
  }
  EXPECT_EQ(g->normal.format(), gfx::TextureFormat::Rg32Float);
  EXPECT_EQ(g->color_alpha.format(), gfx::TextureFormat::Rgba16Uint);
  EXPECT_EQ(g->metal_roughness_bump.format(), gfx::TextureFormat::Rgba8Uint);
  const gfx::Texture first = g->color_alpha;

  // The same size keeps them; a zero width keeps them too.
  prepare(viewports);
  EXPECT_EQ(gbuffer(viewports[0])->color_alpha.object(), first.object());
  viewports[0].render_size = {0, 600};
  prepare(viewports);
  EXPECT_EQ(gbuffer(viewports[0])->color_alpha.object(), first.object());

  // 801 x 600 makes all three again.
  viewports[0].render_size = {801, 600};
  prepare(viewports);
  g = gbuffer(viewports[0]);
  EXPECT_NE(g->color_alpha.object(), first.object());
  EXPECT_EQ(g->normal.width(), 801u);
  EXPECT_EQ(g->size_key, (600u << 16) | 801u);
}

TEST_F(GpuViewportGBuffer, RectanglesAreClippedToTheTexelsAndUploaded) {
  std::vector<Viewport> viewports(1);
  Viewport& v = viewports[0];
  v.render_size = {100, 100};
  v.cpu_texels = cpu_texels(100, 100);
  v.gbuffer_refresh.borrow_mut()->emplace();
  // (-10, 5, 20, 10) uploads x 0 .. 9, y 5 .. 14; (120, 0, 100, 5) lies
  // right of the texels and is skipped.
  *(*v.gbuffer_refresh.borrow())->upload.borrow_mut() = {{-10, 5, 20, 10}, {120, 0, 100, 5}};
  prepare(viewports);

  EXPECT_TRUE((*v.gbuffer_refresh.borrow())->upload.borrow()->empty()) << "the list is emptied";
  const ViewportGBuffer* g = gbuffer(v);
  ASSERT_NE(g, nullptr);
  const auto color = read_uint_texels(g->color_alpha_view);
  const auto material = read_uint_texels(g->metal_roughness_bump_view);
  int wrong = 0;
  for (std::int32_t y = 0; y < 100; ++y)
    for (std::int32_t x = 0; x < 100; ++x) {
      const bool inside = x < 10 && y >= 5 && y < 15;
      const GBufferTexel t = texel_at(x, y);
      const std::array<std::uint32_t, 4> want_color =
          inside ? std::array<std::uint32_t, 4>{t.color[0], t.color[1], t.color[2], t.color[3]}
                 : std::array<std::uint32_t, 4>{};
      const std::array<std::uint32_t, 4> want_material =
          inside ? std::array<std::uint32_t, 4>{t.metalness, t.roughness, t.bump, 0} : std::array<std::uint32_t, 4>{};
      const std::size_t i = static_cast<std::size_t>(y * 100 + x);
      if ((color[i] != want_color || material[i] != want_material) && wrong++ < 5) {
        ADD_FAILURE() << "texel " << x << "," << y;
      }
    }
}

TEST_F(GpuViewportGBuffer, RenderSizesPastSixteenBitsGetNoTargets) {
  // 65544 x 8 would be cut to 8 x 8 targets that a rectangle over the whole
  // viewport then writes 65544 texels wide: the targets are refused, the
  // upload waits, and nothing is written out of range (the fixture fails on
  // any validation message).
  std::vector<Viewport> viewports(1);
  Viewport& v = viewports[0];
  v.render_size = {8, 8};
  prepare(viewports);
  ASSERT_NE(gbuffer(v), nullptr);

  v.render_size = {65544, 8};
  v.cpu_texels = cpu_texels(65544, 8);
  v.gbuffer_refresh.borrow_mut()->emplace();
  *(*v.gbuffer_refresh.borrow())->upload.borrow_mut() = {{0, 0, 65544, 8}};
  prepare(viewports);
  EXPECT_EQ(gbuffer(v), nullptr);

  // Targets smaller than the texels (a size past the device's largest
  // texture keeps none; a shrunk render size before the texels follow)
  // only receive what fits them.
  v.render_size = {4, 4};
  *(*v.gbuffer_refresh.borrow())->upload.borrow_mut() = {{0, 0, 65544, 8}};
  prepare(viewports);
  ASSERT_NE(gbuffer(v), nullptr);
  const auto color = read_uint_texels(gbuffer(v)->color_alpha_view);
  ASSERT_EQ(color.size(), 16u);
  EXPECT_EQ(color[5][0], texel_at(1, 1).color[0]);
}

TEST_F(GpuViewportGBuffer, ReleaseQueuesTheWholeAreaOfViewportsShowingCpuTexels) {
  std::vector<Viewport> viewports(2);
  for (Viewport& v : viewports) v.render_size = {16, 8};
  viewports[0].gbuffer_refresh.borrow_mut()->emplace();
  prepare(viewports);
  ASSERT_NE(gbuffer(viewports[1]), nullptr);
  for (int twice = 0; twice < 2; ++twice) {
    for (Viewport& v : viewports) v.release_gpu_resources();
    for (const Viewport& v : viewports) EXPECT_EQ(gbuffer(v), nullptr);
    const GBufferRefresh& r = **viewports[0].gbuffer_refresh.borrow();
    EXPECT_EQ(r.recompute, (std::vector<RefreshRect>{{0, 0, 16, 8}}));
    EXPECT_EQ(*r.upload.borrow(), (std::vector<RefreshRect>{{0, 0, 16, 8}}));
    EXPECT_TRUE(r.recompute_requested);
    EXPECT_TRUE(r.full_refresh);
    EXPECT_FALSE(viewports[1].gbuffer_refresh.borrow()->has_value());
  }
}

}  // namespace
}  // namespace core::state::viewport
