// The display blit: the timing line's durations, texel encoding, the pick
// map and the CPU texels of a plane on the device, texture sets past 63
// kept apart, removed sets read as nothing, and panels of no size.

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <thread>

#include "core/model/model.hpp"
#include "core/model/surface/plane_mesh.hpp"
#include "core/model/surface/rebuild.hpp"
#include "core/model/surface/runtime.hpp"
#include "core/state/viewport/camera_scene.hpp"
#include "core/state/viewport/display_blit.hpp"
#include "core/state/viewport/gpu_resources.hpp"
#include "core/state/tool/tests/stroke_fixtures.hpp"
#include "pick_texel.hpp"
#include "viewport_gpu_fixture.hpp"

namespace core::state::viewport {
namespace {

TEST(DisplayBlitText, Durations) {
  struct Case {
    std::uint64_t ns;
    const char* text;
  };
  for (const Case& c : {Case{0, "0ns"}, Case{999, "999ns"}, Case{1000, "1µs"}, Case{250500, "250.5µs"},
                        Case{1500000, "1.5ms"}, Case{1000000000, "1s"}, Case{2250000000, "2.25s"}})
    EXPECT_EQ(format_duration(c.ns), c.text);
}

TEST(DisplayBlitText, TexelsClampAndTruncate) {
  const GBufferTexel t = encode_gbuffer_texel({0.5f, 1.5f, -0.2f, 1.0f}, 0.999f, 0.5f, 2.0f);
  EXPECT_EQ(t.color, (std::array<std::uint16_t, 4>{32767, 65535, 0, 65535}));
  EXPECT_EQ(t.metalness, 254);
  EXPECT_EQ(t.roughness, 127);
  EXPECT_EQ(t.bump, 255);
  EXPECT_EQ(t.unused, 0);
}

TEST(DisplayBlitText, PickTexelDecodes) {
  // u = 0.75 (0x3F400000), v = 0.3 (0x3E99999A), set 2.
  const std::uint32_t u = 0x3F400000u, v = 0x3E99999Au;
  const std::uint32_t p = u >> 3, q = v >> 3;
  const PickTexel t{2u | ((p >> 3) << 6), ((p & 7u) << 29) | q, 2u};
  EXPECT_EQ(t.set(), 2u);
  EXPECT_EQ(t.uv().x, 0.75f);
  EXPECT_NEAR(t.uv().y, 0.3f, 1e-6f);
  EXPECT_EQ(PickTexel{}.set(), std::nullopt) << "a fresh texel is nothing";
}

// A tool preview shows the first slot's screen canvases in place of the
// active layer of the set the tool works on, at the pixel.
TEST(DisplayBlitTexels, ToolPreviewReplacesTheActiveLayer) {
  model::Model model = model::Model::make_empty();
  model.domains.custom.push_back(
      model::Domain::make("Color", model::CanvasFormat::ByteColor, model::DomainUsage::Color));
  model::layer::CanvasLayer layer;
  layer.resolution = {4, 4};
  layer.domain_storages = {model::layer::DomainStorage::disabled(),
                           model::layer::DomainStorage::constant({1.0f, 0.0f, 0.0f, 1.0f})};
  model::TextureSet set;
  set.layers.push_back(std::move(layer));
  set.active_layer_idx = 0;
  model.texture_sets.push_back(std::move(set));

  tool::ToolBlitSlot slot;
  for (auto kind : {model::layer::PixelKind::R8, model::layer::PixelKind::Rgba8}) {
    auto canvas = model::layer::Canvas::create(kind, 2, 1).value();
    canvas.set_pixel(0, 0, kind == model::layer::PixelKind::R8 ? model::layer::Color{1, 1, 1, 1}
                                                               : model::layer::Color{0, 0, 1, 1});
    canvas.set_pixel(1, 0, {1, 1, 1, 1});
    slot.domain_canvases.canvases.push_back(std::move(canvas));
  }
  tool::mark_painted_domains(slot, std::vector<std::uint64_t>{1});
  // Set 0 at UV (0.5, 0.5) on both pixels.
  const std::uint32_t p = 0x3F000000u >> 3;
  const std::vector<PickTexel> pick(2, PickTexel{(p >> 3) << 6, ((p & 7u) << 29) | p, 0});
  std::vector<GBufferTexel> texels(2);
  compose_gbuffer_texels(pick, texels, 2, 1, {0, 0, 2, 1}, model.texture_sets, model);
  EXPECT_EQ(texels[0].color, (std::array<std::uint16_t, 4>{65535, 0, 0, 65535})) << "the layer";
  compose_gbuffer_texels(pick, texels, 2, 1, {0, 0, 2, 1}, model.texture_sets, model, ToolPreview{0, &slot});
  EXPECT_EQ(texels[0].color, (std::array<std::uint16_t, 4>{0, 0, 65535, 65535})) << "the slot at pixel 0";
  EXPECT_EQ(texels[1].color, (std::array<std::uint16_t, 4>{65535, 65535, 65535, 65535})) << "the slot at pixel 1";
}

using testing::pick_texel;

// The texels of many pixels side by side are the texels of each pixel
// sampled on its own (`CanvasLayer::sample_uv`, then encoded), whatever
// rectangle is composed: the whole map, rectangles cut by its edges, a
// column, rows shorter and longer than one run of the row sampling, empty
// and outside ones. The scene mixes every blend mode, masks read from
// canvases and constants, four pixel kinds, a layer whose canvas is smaller
// than its size (texels outside it), a set without checkerboard, pixels
// that show nothing or a removed set, and tool previews with slot canvases
// that fit the map and that do not, painting the colour, the mask or both.
TEST(DisplayBlitTexels, RowsGiveTheTexelsOfSinglePixelSamples) {
  using model::layer::Canvas;
  using model::layer::CanvasLayer;
  using model::layer::DomainStorage;
  using model::layer::PixelKind;
  std::uint32_t seed = 2024;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.0f;
  };
  auto noise = [&](PixelKind kind, int w, int h) {
    auto canvas = Canvas::create(kind, w, h).value();
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const float a = next();
        canvas.set_pixel(std::uint64_t(x), std::uint64_t(y), {next() * a, next() * a, next() * a, a});
      }
    return canvas;
  };

  model::Model model = model::Model::make_empty();
  model.domains.custom.push_back(model::Domain::make("Color", model::CanvasFormat::ByteColor, model::DomainUsage::Color));
  model.domains.custom.push_back(model::Domain::make("Metal", model::CanvasFormat::ByteChannel, model::DomainUsage::Metalness));
  model.domains.custom.push_back(model::Domain::make("Rough", model::CanvasFormat::FloatChannel, model::DomainUsage::Roughness));
  model.domains.custom.push_back(model::Domain::make("Bump", model::CanvasFormat::FloatColor, model::DomainUsage::Bump));
  model::TextureSet deferred;
  deferred.display_mode = model::TextureSetDisplayMode::CpuDeferred;
  for (std::size_t m = 0; m < mathlib::color::kBlendModeCount; ++m) {
    CanvasLayer layer;
    layer.blend_mode = mathlib::color::kAllBlendModes[m];
    layer.blend_factor = 0.4f + 0.05f * static_cast<float>(m);
    const int w = 13 + 7 * int(m), h = 11 + 5 * int(m);
    layer.resolution = {w, h};
    DomainStorage mask = m % 3 == 0   ? DomainStorage::canvas(noise(PixelKind::R8, w, h))
                         : m % 3 == 1 ? DomainStorage::constant({0.75f, 0.0f, 0.0f, 1.0f})
                                      : DomainStorage::disabled();
    DomainStorage color = m % 4 == 3 ? DomainStorage::constant({0.2f, 0.3f, 0.1f, 0.5f})
                                     : DomainStorage::canvas(noise(m % 4 == 1 ? PixelKind::Rgba32F : PixelKind::Rgba8,
                                                                   w, h));
    if (m == 5) color = DomainStorage::canvas(noise(PixelKind::Rgba8, w / 2, h / 2));  // smaller than the layer
    layer.domain_storages.push_back(std::move(mask));
    layer.domain_storages.push_back(std::move(color));
    layer.domain_storages.push_back(DomainStorage::canvas(noise(PixelKind::R8, w, h)));
    layer.domain_storages.push_back(m % 2 ? DomainStorage::canvas(noise(PixelKind::R32F, w, h))
                                          : DomainStorage::disabled());
    layer.domain_storages.push_back(DomainStorage::canvas(noise(PixelKind::Rgba32F, w, h)));
    deferred.layers.push_back(std::move(layer));
  }
  deferred.active_layer_idx = 4;
  model.texture_sets.push_back(std::move(deferred));
  model::TextureSet forward;  // drawn through display textures: no checkerboard
  forward.display_mode = model::TextureSetDisplayMode::GpuForward;
  forward.layers.push_back(model.texture_sets[0].layers[9]);
  forward.active_layer_idx = 0;
  model.texture_sets.push_back(std::move(forward));

  // Stretches of set 0 of many lengths, set 1, nothing and a removed set,
  // at coordinates inside and outside [0, 1), on its edges and NaN.
  constexpr int kWidth = 301, kHeight = 23;
  std::vector<PickTexel> pick;
  const float edges[] = {0.0f, 1.0f, -1.0f, 2.0f, 0.5f, -0.0f, std::nanf("")};
  int left = 0;
  std::uint32_t set = 0;
  for (int i = 0; i < kWidth * kHeight; ++i) {
    if (left-- == 0) {
      left = int(next() * 200.0f);
      const float pick_set = next();
      set = pick_set < 0.6f ? 0 : pick_set < 0.75f ? 1 : pick_set < 0.9f ? 63 : 5;
    }
    float u = next() * 4.0f - 1.5f, v = next() * 4.0f - 1.5f;
    if (i % 17 == 0) u = edges[(i / 17) % 7];
    if (i % 19 == 0) v = edges[(i / 19) % 7];
    pick.push_back(set == 63 ? PickTexel{} : pick_texel(set, u, v));
  }

  // Slot canvases for the mask, the colour and the metalness, of which the
  // preview paints `painted` (the layer's own storages show the others).
  auto slot_of = [&](int w, int h, std::vector<std::uint64_t> painted) {
    tool::ToolBlitSlot slot;
    slot.domain_canvases.canvases.push_back(noise(PixelKind::R8, w, h));
    slot.domain_canvases.canvases.push_back(noise(PixelKind::Rgba8, w, h));
    slot.domain_canvases.canvases.push_back(noise(PixelKind::R8, w, h));
    tool::mark_painted_domains(slot, painted);
    return slot;
  };
  const tool::ToolBlitSlot colour = slot_of(kWidth, kHeight, {1}), with_mask = slot_of(kWidth, kHeight, {0, 1}),
                           mask = slot_of(kWidth, kHeight, {0}), short_slot = slot_of(200, 20, {0, 1, 2, 3});
  const std::optional<ToolPreview> previews[] = {std::nullopt, ToolPreview{0, &colour}, ToolPreview{0, &with_mask},
                                                 ToolPreview{0, &mask}, ToolPreview{0, &short_slot}};

  const RefreshRect rects[] = {{0, 0, kWidth, kHeight}, {250, 5, 100, 10}, {-5, -3, 20, 8}, {128, 0, 1, kHeight},
                               {1, 1, 127, 3},          {0, 10, 129, 1},   {127, 2, 130, 5}, {5, 5, 0, 4},
                               {kWidth + 1, 0, 5, 5}};
  const auto slots = model.domains.find_usage_slots();
  for (std::size_t p = 0; p < std::size(previews); ++p) {
    // The display's plans: a checkerboard under the deferred set's visible
    // layers, the slot in place of its active layer with a preview.
    std::vector<model::layer::LayerStackView> plans;
    for (std::size_t s = 0; s < model.texture_sets.size(); ++s) {
      auto view = model::layer::LayerStackView::of_texture_set(model.texture_sets[s]);
      if (previews[p] && s == 0) {
        const auto entry = model::layer::LayerStackEntry::of_override(*view.active->layer, previews[p]->slot->domain_canvases);
        for (auto& e : view.entries)
          if (e.layer == view.active->layer) e = entry;
        view.active = entry;
      }
      if (s == 0) view.entries.insert(view.entries.begin(), model::layer::LayerStackEntry::checkerboard());
      plans.push_back(std::move(view));
    }
    for (const RefreshRect& rect : rects) {
      GBufferTexel untouched;
      untouched.unused = 0xAB;
      std::vector<GBufferTexel> texels(pick.size(), untouched);
      compose_gbuffer_texels(pick, texels, kWidth, kHeight, rect, model.texture_sets, model, previews[p]);
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
          const std::size_t i = std::size_t(y) * kWidth + std::size_t(x);
          const bool inside = x >= rect.x && x < rect.x + rect.width && y >= rect.y && y < rect.y + rect.height;
          GBufferTexel expected = untouched;
          if (inside) {
            const auto s = pick[i].set();
            expected = GBufferTexel{};
            if (s && *s < plans.size()) {
              const mathlib::Vec2 uv = pick[i].uv();
              auto sample = [&](std::size_t d) {
                return model::layer::CanvasLayer::sample_uv(plans[*s], *slots[d], uv.x, uv.y, x, y);
              };
              const auto c = sample(0);
              expected = encode_gbuffer_texel({c.r, c.g, c.b, c.a}, sample(1).r, sample(2).r, sample(3).r);
            }
          }
          ASSERT_EQ(texels[i], expected) << "preview " << p << ", rectangle " << rect.x << "," << rect.y << " "
                                         << rect.width << "x" << rect.height << ", pixel " << x << "," << y;
        }
    }
  }
}

// The blit composes the viewports on the main thread while a stroke's
// worker paints the same layer: the two share the texture set's canvas
// lock, so no texel is read while it is written (a ThreadSanitizer build
// reports the race otherwise), and the blit shows the stroke once it ends.
TEST(DisplayBlitTexels, ComposeWhileTheStrokeWorkerPaintsTheLayer) {
  using namespace tool::fixture;
  StrokeScene scene(model::TextureSetDisplayMode::CpuDeferred);
  // A pixel per texel, over the whole layer.
  std::vector<PickTexel> pick;
  for (int y = 0; y < kTexture; ++y)
    for (int x = 0; x < kTexture; ++x)
      pick.push_back(
          pick_texel(0, (static_cast<float>(x) + 0.5f) / kTexture, (static_cast<float>(y) + 0.5f) / kTexture));
  std::vector<GBufferTexel> texels(pick.size());
  const RefreshRect whole{0, 0, kTexture, kTexture};
  const auto compose = [&](std::vector<GBufferTexel>& out) {
    compose_gbuffer_texels(pick, out, kTexture, kTexture, whole, scene.model.texture_sets, scene.model);
  };

  tool::PaintBrushStroke stroke = brush();
  tool::StrokeContext ctx = scene.context_for_step();
  ASSERT_TRUE(stroke.start(ctx, nullptr, {10, 50}));
  std::atomic<bool> painting = true;
  std::atomic<int> composed = 0;
  std::thread blit([&] {
    std::vector<GBufferTexel> out(pick.size());
    while (painting.load()) {
      compose(out);
      composed.fetch_add(1);
    }
  });
  while (composed.load() == 0) std::this_thread::yield();
  stroke.step(ctx, at(10, 50, 0));
  for (int pass = 0; pass < 3; ++pass)
    for (int k = 1; k <= 16; ++k) stroke.step(ctx, at(10.0f + 5.0f * static_cast<float>(k), 50.0f + 10.0f * pass));
  (void)stroke.finish();
  painting = false;
  blit.join();

  compose(texels);
  // Texel (25, 32) lies under the first pass: red over the checkerboard;
  // texel (5, 5) is far from every pass and shows the grey board.
  const GBufferTexel painted = texels[32 * kTexture + 25], untouched = texels[5 * kTexture + 5];
  EXPECT_GT(painted.color[0], 2 * painted.color[1]);
  EXPECT_EQ(untouched.color[0], untouched.color[1]);
  EXPECT_EQ(untouched.color[1], untouched.color[2]);
}

class GpuDisplayBlit : public testing::ViewportGpuTest {
 protected:
  void SetUp() override {
    ViewportGpuTest::SetUp();
    if (HasFatalFailure()) return;
    model_.domains.custom.push_back(
        model::Domain::make("Color", model::CanvasFormat::ByteColor, model::DomainUsage::Color));
    model::MeshSurface plane = model::surface::make_surface(model::surface::build_plane_mesh(2, 2, 0.0f));
    ASSERT_TRUE(model::surface::rebuild_caches(plane, {}, true));
    model_.surfaces.surfaces.push_back(std::move(plane));
    model::surface::resolve_effective_visibility(model_.surfaces);
    auto& camera = model_.layout.panels[0].camera_3d.camera;
    camera.position = {0.2f, 0.1f, 1.5f};
    sync_viewports_with_layout(model_.layout, state_.viewports);
    state_.viewports[0].set_display_size(16 * 256, 12 * 256, 1.0f);
    state_.viewports[0].ensure_targets();
    // Framed once already: the camera stays where the test put it.
    panel_runtime(model_.layout.panels[0]).framed.push_back(model::ViewportSceneContent::Scene3d);
  }

  // `count` sets, set i of the colour (i / 100, 0.5, 0.25, 1).
  void make_sets(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      model::layer::CanvasLayer layer;
      layer.resolution = {4, 4};
      layer.domain_storages = {model::layer::DomainStorage::disabled(),
                               model::layer::DomainStorage::constant({float(i) / 100.0f, 0.5f, 0.25f, 1.0f})};
      model::TextureSet set;
      set.layers.push_back(std::move(layer));
      model_.texture_sets.push_back(std::move(set));
    }
  }

  bool blit() {
    DisplayBlitInputs inputs;
    inputs.device = &device_;
    inputs.queue = &queue_;
    inputs.print_line = [&](std::string_view line) { lines_.emplace_back(line); };
    return render_display_blit(state_, model_, inputs);
  }

  const Viewport& viewport() const { return state_.viewports[0]; }
  std::size_t at(int x, int y) const { return std::size_t(y) * 16 + std::size_t(x); }

  RenderState state_;
  model::Model model_ = model::Model::make_empty();
  std::vector<std::string> lines_;
};

TEST_F(GpuDisplayBlit, PickMapAndTexelsOfAPlane) {
  make_sets(1);
  model_.surfaces.surfaces[0].texture_set_idx = 0;
  EXPECT_TRUE(blit());
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_EQ(lines_[0].rfind("[blit] resolution: 16x12, surfaces: 1, duration: ", 0), 0u) << lines_[0];

  const PickTexel centre = viewport().pick_map[at(8, 6)];
  EXPECT_EQ(centre.set(), 0u);
  // The camera at x = 0.2 over a plane spanning -0.5 .. 0.5: the centre
  // pixel's u is near 0.5 + 0.2.
  EXPECT_NEAR(centre.uv().x, 0.7f, 0.05f);
  EXPECT_EQ(viewport().pick_map[at(15, 0)].set(), std::nullopt) << "the plane leaves the corner";

  const GBufferTexel texel = viewport().cpu_texels.texels[at(8, 6)];
  EXPECT_EQ(texel.color, (std::array<std::uint16_t, 4>{0, 32767, 16383, 65535}));
  EXPECT_EQ(viewport().cpu_texels.texels[at(15, 0)], GBufferTexel{});
  auto refresh = viewport().gbuffer_refresh.borrow();
  EXPECT_TRUE((*refresh)->recompute.empty());
  EXPECT_FALSE((*refresh)->full_refresh);
  EXPECT_EQ(*(*refresh)->upload.borrow(), (std::vector<RefreshRect>{{0, 0, 16, 12}}));
}

// Set 64 must not read as set 0, and set 63 not as nothing; a set removed
// after the pick map was drawn reads as nothing.
TEST_F(GpuDisplayBlit, SetsPastSixtyThreeStayApart) {
  make_sets(70);
  for (std::size_t set : {64u, 63u}) {
    model_.surfaces.surfaces[0].texture_set_idx = set;
    state_.viewports[0].release_gbuffer_refresh();
    state_.viewports[0].ensure_targets();
    blit();
    EXPECT_EQ(viewport().pick_map[at(8, 6)].set(), set);
    const GBufferTexel texel = viewport().cpu_texels.texels[at(8, 6)];
    EXPECT_EQ(texel.color[0], static_cast<std::uint16_t>(float(set) / 100.0f * 65535.0f)) << set;
  }
  model_.texture_sets.resize(10);
  std::vector<GBufferTexel> texels(viewport().pick_map.size());
  compose_gbuffer_texels(viewport().pick_map, texels, 16, 12, {0, 0, 16, 12}, model_.texture_sets, model_);
  EXPECT_EQ(texels[at(8, 6)], GBufferTexel{});
}

TEST_F(GpuDisplayBlit, NoSizeNoGpuWork) {
  make_sets(1);
  state_.viewports[0].set_display_size(0, 12 * 256, 1.0f);
  blit();
  EXPECT_TRUE(lines_.empty());
  // No candidate (a reference board): a fresh pick map without GPU work.
  state_.viewports[0].set_display_size(16 * 256, 12 * 256, 1.0f);
  model_.layout.panels[0].content = model::ViewportSceneContent::ReferenceBoard;
  panel_runtime(model_.layout.panels[0]).framed.push_back(model::ViewportSceneContent::ReferenceBoard);
  blit();
  EXPECT_TRUE(lines_.empty());
  for (const auto& t : viewport().pick_map) EXPECT_EQ(t, PickTexel{});
}

// The new scale halves the render size at once and queues the whole
// viewport at that size.
TEST_F(GpuDisplayBlit, ViewportScaleQueuesTheWholeViewport) {
  make_sets(1);
  blit();
  DisplayBlitInputs inputs;  // no GPU: the rectangles stay queued
  inputs.viewport_scale = 1;
  render_display_blit(state_, model_, inputs);
  auto refresh = viewport().gbuffer_refresh.borrow();
  EXPECT_EQ((*refresh)->recompute, (std::vector<RefreshRect>{{0, 0, 8, 6}}));
  EXPECT_TRUE((*refresh)->full_refresh);
  EXPECT_EQ(viewport().viewport_scale, 1);
  EXPECT_EQ(viewport().render_size, (mathlib::IVec2{8, 6}));
}

// The rectangles a tool marked join the queue and are composed; without
// CPU texels they are dropped.
TEST_F(GpuDisplayBlit, ToolRectanglesAreComposed) {
  make_sets(1);
  model_.surfaces.surfaces[0].texture_set_idx = 0;
  blit();
  state_.viewports[0].gbuffer_refresh.borrow_mut()->value().upload.borrow_mut()->clear();
  state_.viewports[0].dirty.borrow_mut()->value().add_rect({3, 2, 4, 4});
  EXPECT_TRUE(blit());
  {
    auto refresh = viewport().gbuffer_refresh.borrow();
    EXPECT_EQ(*(*refresh)->upload.borrow(), (std::vector<RefreshRect>{{3, 2, 4, 4}}));
  }
  EXPECT_TRUE(viewport().dirty.borrow()->value().rects.empty());
  EXPECT_FALSE(blit()) << "nothing left to do";

  state_.viewports[0].release_gbuffer_refresh();
  state_.viewports[0].dirty.borrow_mut()->value().add_rect({3, 2, 4, 4});
  EXPECT_FALSE(blit());
  EXPECT_TRUE(viewport().dirty.borrow()->value().rects.empty());
}

}  // namespace
}  // namespace core::state::viewport
