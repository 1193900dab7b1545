// The frame's GPU preparation and the release of the core's GPU resources
// over a small document on the device: what the first frame makes, that a
// second frame makes and writes nothing, which texture sets keep display
// textures, and that a release followed by a preparation works like a
// first frame; which frames make textures the interface shows. Also the
// per-frame update's share of the viewports.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/model/model.hpp"
#include "core/model/surface/plane_mesh.hpp"
#include "core/model/surface/rebuild.hpp"
#include "core/model/surface/runtime.hpp"
#include "core/render/environment_gpu.hpp"
#include "core/render/mesh_surface.hpp"
#include "core/render/reference_image_gpu.hpp"
#include "core/render/texture_set_textures.hpp"
#include "core/state/asset/asset_library.hpp"
#include "core/state/asset/tests/asset_fixture.hpp"
#include "core/state/viewport/asset_textures.hpp"
#include "core/state/viewport/brush_preview_texture.hpp"
#include "core/state/viewport/gpu_resources.hpp"
#include "filesys/testing/temp_tree.hpp"
#include "toolkit/draw_gpu/texture_resource.hpp"
#include "viewport_gpu_fixture.hpp"

namespace core::state::viewport {
namespace {

using model::Model;
using model::TextureSet;
using model::TextureSetDisplayMode;
using model::ViewportSceneContent;

// A shown, built surface over a 2 x 2 plane, using texture set `set`.
model::MeshSurface plane_surface(std::optional<std::size_t> set) {
  model::MeshSurface s = model::surface::make_surface(model::surface::build_plane_mesh(2, 2, 0.0f));
  s.texture_set_idx = set;
  EXPECT_TRUE(model::surface::rebuild_caches(s, {}, true));
  return s;
}

// A GpuForward texture set of one layer of one colour, displayed at w x h.
TextureSet colour_set(std::int32_t w, std::int32_t h) {
  model::layer::CanvasLayer layer;
  layer.resolution = {w, h};
  layer.domain_storages = {model::layer::DomainStorage::disabled(),
                           model::layer::DomainStorage::constant({0.2f, 0.4f, 0.6f, 1.0f})};
  TextureSet set;
  set.layers.push_back(std::move(layer));
  set.display_mode = TextureSetDisplayMode::GpuForward;
  set.display_tiles.resize({w, h});
  return set;
}

std::size_t marked(const TextureSet& set) { return set.display_tiles.marks().count_ones(); }

TEST(TextureSetUse, FlagsFollowThePanelsAndVisibleSurfaces) {
  Model model = Model::make_empty();
  model.texture_sets.resize(4);
  model.surfaces.surfaces.push_back(model::surface::make_surface({}));
  model.surfaces.surfaces.back().texture_set_idx = 0;
  model.surfaces.surfaces.push_back(model::surface::make_surface({}));
  model.surfaces.surfaces.back().texture_set_idx = 1;
  model.surfaces.surfaces.back().visibility_mute = true;
  model.surfaces.surfaces.push_back(model::surface::make_surface({}));
  model.surfaces.surfaces.back().texture_set_idx = 9;  // past the list
  model::surface::resolve_effective_visibility(model.surfaces);
  model.surfaces.uv_plane.texture_set_idx = 2;

  struct Row {
    const char* name;
    std::vector<ViewportSceneContent> panels;
    std::vector<std::uint8_t> used;
  };
  using C = ViewportSceneContent;
  const Row rows[] = {
      // Set 1 belongs to a hidden surface only; set 3 to nothing.
      {"3D", {C::Scene3d}, {1, 0, 0, 0}},
      {"UV", {C::Uv2d}, {0, 0, 1, 0}},
      {"board", {C::ReferenceBoard}, {0, 0, 0, 0}},
      {"3D and UV", {C::Uv2d, C::Scene3d}, {1, 0, 1, 0}},
      {"two 3D", {C::Scene3d, C::Scene3d}, {1, 0, 0, 0}},
  };
  for (const Row& r : rows) {
    model.layout.panels.clear();
    for (const C content : r.panels) {
      model.layout.panels.push_back(model::new_panel());
      model.layout.panels.back().content = content;
    }
    EXPECT_EQ(texture_set_use_flags(model), r.used) << r.name;
  }
}

TEST(RenderStateUpdate, FlashFadesAndUnprocessedEnvironmentsAskForFrames) {
  RenderState state;
  Model model = Model::make_empty();
  model.surfaces.surfaces.push_back(plane_surface(std::nullopt));
  model::surface::surface_runtime(model.surfaces.surfaces[0]).highlight_strength = 0.6f;

  // Until the environment is processed every update asks for a frame.
  EXPECT_TRUE(update_render_state(state, model, 10.0f));
  state.environment.processed = true;
  EXPECT_FALSE(update_render_state(state, model, 1.0f / 60.0f));

  // A selected surface flashes for 0.6 s: at 60 frames a second the update
  // asks for frames while the flash was showing when it began (36 frames,
  // give or take the rounding of 1/60), then stops.
  model::surface::surface_runtime(model.surfaces.surfaces[0]).highlight_strength = 0.6f;
  int frames = 0;
  while (update_render_state(state, model, 1.0f / 60.0f) && frames < 100) ++frames;
  EXPECT_GE(frames, 36);
  EXPECT_LE(frames, 37);
  EXPECT_EQ(model::surface::find_surface_runtime(model.surfaces.surfaces[0])->highlight_strength, 0.0f);
  EXPECT_FALSE(update_render_state(state, model, 1.0f / 60.0f));
}

// A farbfeld image of one colour (the image decoder knows it by its magic).
std::string farbfeld(std::uint32_t w, std::uint32_t h, std::array<std::uint8_t, 4> c) {
  std::string out = "farbfeld";
  for (std::uint32_t v : {w, h})
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(v >> shift));
  for (std::uint32_t i = 0; i < w * h; ++i)
    for (std::uint8_t v : c) out.append(2, static_cast<char>(v));
  return out;
}

class GpuFramePreparation : public testing::ViewportGpuTest {
 protected:
  void SetUp() override {
    ViewportGpuTest::SetUp();
    if (HasFatalFailure()) return;
    served_.emplace();
  }

  // The document: a colour domain, a texture set on a visible surface, a
  // reference image; one 3D panel with its viewport.
  void make_document() {
    model_.domains.custom.push_back(
        model::Domain::make("Color", model::CanvasFormat::ByteColor, model::DomainUsage::Color));
    model_.texture_sets.reserve(4);
    model_.texture_sets.push_back(colour_set(300, 200));
    model_.surfaces.surfaces.push_back(plane_surface(0));
    model::ImageReference reference;
    reference.resolution = {2, 2};
    reference.pixels.assign(4, {10, 20, 30, 255});
    model_.references.images.push_back(std::move(reference));
    state_.viewports.resize(1);
    state_.viewports[0].render_size = {32, 16};
  }

  // Puts a decoded image into the image cache.
  void cache_an_image() {
    const std::filesystem::path file = folder_ / "brush.png";
    std::ofstream(file, std::ios::binary) << farbfeld(3, 2, {200, 100, 50, 255});
    const asset::AssetEntry entry{model::SharedText("brush.png"), asset::asset_id(file), asset::AssetKind::Color};
    ASSERT_NE(served_->library.image_cache.get_or_convert(entry, filesys::make_shared_path(file)), nullptr);
    image_id_ = entry.id;
  }

  // One frame: the preparation, then the submission of its encoder. Returns
  // what it printed on standard output.
  std::string frame() {
    const GpuFrameSources sources{model_, served_->library, previews_};
    auto encoder = device_.create_command_encoder();
    EXPECT_TRUE(encoder);
    ::testing::internal::CaptureStdout();
    prepare_gpu_resources(state_, sources, ctx_, *encoder);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(queue_.submit(encoder->finish()));
    EXPECT_TRUE(device_.poll(true));
    return out;
  }

  void release() { release_gpu_resources(state_, {model_, served_->library, previews_}); }

  static constexpr const char* kProcessed = "[IBL] Processing environment (one-shot)...\n[IBL] Processing complete.\n";

  struct Made {
    const void* renderer = nullptr;
    const void* environment = nullptr;
    const void* surface = nullptr;
    const void* reference = nullptr;
    const void* material = nullptr;
    const void* display = nullptr;
    const void* gbuffer = nullptr;
    friend bool operator==(const Made&, const Made&) = default;
  };

  // The identities of what the core holds on the GPU.
  Made made_now() {
    Made m;
    if (auto r = state_.renderer.borrow(); *r) m.renderer = (*r)->brdf_lut.object().get();
    if (const render::EnvironmentGpu* e = state_.environment.gpu.borrow()->get())
      m.environment = e->environment_cubemap.object().get();
    if (!model_.surfaces.surfaces.empty()) {
      const model::SurfaceRuntime* runtime = model::surface::find_surface_runtime(model_.surfaces.surfaces[0]);
      std::shared_lock lock(runtime->gpu.lock);
      if (const render::SurfaceGpuResources* s = runtime->gpu.resources.get())
        m.surface = s->vertex_buffer.buffer.object().get();
    }
    if (!model_.references.images.empty())
      if (const model::ReferenceImageGpu* g = model_.references.images[0].gpu.get()) m.reference = g->image.get();
    if (!model_.texture_sets.empty()) {
      if (const model::TextureSetMaterial* t = model_.texture_sets[0].material.get())
        m.material = t->color_texture.object().get();
      if (const model::TextureSetDisplay* t = model_.texture_sets[0].display.get())
        m.display = t->color_texture.object().get();
    }
    if (!state_.viewports.empty())
      if (auto g = state_.viewports[0].gbuffer.borrow(); *g) m.gbuffer = (*g)->color_alpha.object().get();
    return m;
  }

  RenderState state_;
  Model model_ = Model::make_empty();
  // The test plays the thumbnail service thread.
  std::optional<asset::fixture::HandServedLibrary> served_;
  std::vector<std::shared_ptr<tool::BrushPreview>> previews_;
  filesys::testing::TempTree folder_;
  std::uint64_t image_id_ = 0;
};

TEST_F(GpuFramePreparation, EmptyDocumentStillGetsTheRendererAndTheProcessedEnvironment) {
  EXPECT_EQ(frame(), kProcessed);
  EXPECT_TRUE(state_.renderer.borrow()->has_value());
  EXPECT_TRUE(state_.environment.gpu.borrow()->has_value());
  EXPECT_TRUE(state_.environment.processed);
  EXPECT_EQ(frame(), "");
}

TEST_F(GpuFramePreparation, FirstFrameMakesEverythingAndTheSecondNothing) {
  make_document();
  cache_an_image();
  ASSERT_TRUE(served_->results.send({std::vector<std::uint8_t>(64 * 64 * 4, 7), 42}));

  EXPECT_EQ(frame(), std::string("\tUpdating 6 dirty tiles\n") + kProcessed);
  const Made first = made_now();
  for (const void* p : {first.renderer, first.environment, first.surface, first.reference, first.material,
                        first.display, first.gbuffer}) {
    EXPECT_NE(p, nullptr);
  }
  EXPECT_NE(served_->library.thumbnails.texture(42), nullptr);
  const auto cached = served_->library.image_cache.texture(image_id_);
  ASSERT_NE(cached, nullptr);
  EXPECT_EQ(cached->width, 3u);
  EXPECT_EQ(cached->texture.format(), gfx::TextureFormat::Rgba8UnormSrgb);

  // Every slot filled, every marker cleared: nothing made, written or
  // recorded again.
  EXPECT_EQ(frame(), "");
  EXPECT_EQ(made_now(), first);
  EXPECT_EQ(served_->library.image_cache.texture(image_id_), cached);

  // A marked tile is written in the next frame, and only it.
  model_.texture_sets[0].display_tiles.mark(2);
  EXPECT_EQ(frame(), "\tUpdating 1 dirty tiles\n");
}

TEST_F(GpuFramePreparation, ReleaseAndPrepareAgainWorksLikeTheFirstFrame) {
  make_document();
  cache_an_image();
  auto preview = std::make_shared<tool::BrushPreview>();
  preview->pixels.assign(256 * 64, 128);
  preview->width = 256;
  preview->height = 64;
  preview->changed = true;
  previews_.push_back(preview);
  frame();
  ASSERT_TRUE(*preview->gpu.borrow());

  for (int twice = 0; twice < 2; ++twice) {
    // Releasing twice in a row is harmless: the second finds every slot
    // empty and marks again.
    release();
    EXPECT_EQ(made_now(), Made{});
    EXPECT_FALSE(state_.environment.processed);
    EXPECT_EQ(marked(model_.texture_sets[0]), 6u);
    EXPECT_EQ(served_->library.image_cache.texture(image_id_), nullptr);
    EXPECT_FALSE(*preview->gpu.borrow());
    EXPECT_TRUE(preview->changed);
  }

  // The next frame, here on a new device, makes everything again, writes
  // every tile and processes the environment a second time.
  auto device = adapter_.request_device({"test::second_device", {}, gfx::testing::limits_within(adapter_.limits())});
  ASSERT_TRUE(device) << device.error().message;
  device_ = ctx_.device = device->first;
  queue_ = ctx_.queue = device->second;
  EXPECT_EQ(frame(), std::string("\tUpdating 6 dirty tiles\n") + kProcessed);
  const Made again = made_now();
  for (const void* p : {again.renderer, again.environment, again.surface, again.reference, again.material,
                        again.display, again.gbuffer}) {
    EXPECT_NE(p, nullptr);
  }
  EXPECT_NE(served_->library.image_cache.texture(image_id_), nullptr);
  EXPECT_TRUE(*preview->gpu.borrow());
  EXPECT_FALSE(preview->changed);
}

// The interface takes the reference thumbnails and brush previews there are
// when it is built: a frame that makes one says so, and one that only
// writes new pixels into a texture already shown does not.
TEST_F(GpuFramePreparation, AFrameThatMakesAnInterfaceTextureSaysSo) {
  make_document();
  auto preview = std::make_shared<tool::BrushPreview>();
  const auto draw_preview = [&](std::uint32_t width, std::uint8_t value) {
    preview->pixels.assign(std::size_t{width} * 64, value);
    preview->width = width;
    preview->height = 64;
    preview->changed = true;
  };
  previews_.push_back(preview);
  model::ImageReference second;
  second.resolution = {1, 1};
  second.pixels.assign(1, {200, 0, 200, 255});
  struct Row {
    const char* name;
    std::function<void()> change;
    bool made;
  } rows[] = {
      {"the first frame: the reference's thumbnail", [] {}, true},
      {"nothing new", [] {}, false},
      {"a preview without pixels", [&] { preview->changed = true; preview->pixels.clear(); }, false},
      {"the preview's first pixels", [&] { draw_preview(256, 90); }, true},
      {"new pixels of the same size", [&] { draw_preview(256, 30); }, false},
      {"a new size", [&] { draw_preview(128, 30); }, true},
      {"a second reference", [&] { model_.references.images.push_back(second); }, true},
      {"after a release", [&] { release(); }, true},
      {"nothing new again", [] {}, false},
  };
  for (const Row& r : rows) {
    r.change();
    state_.interface_textures_made = false;
    frame();
    EXPECT_EQ(state_.interface_textures_made, r.made) << r.name;
  }
}

TEST_F(GpuFramePreparation, TextureSetsShownNowhereLoseTheirDisplayTextures) {
  make_document();
  model_.texture_sets.push_back(colour_set(64, 64));
  model_.surfaces.uv_plane.texture_set_idx = 1;
  frame();
  EXPECT_TRUE(model_.texture_sets[0].display.has_value());
  EXPECT_FALSE(model_.texture_sets[1].display.has_value()) << "no UV panel shows set 1";

  // The panel shows the UV layout now: set 1 through the UV plane keeps
  // display textures, set 0 (only on the 3D panel's surface) loses them.
  model_.layout.panels[0].content = ViewportSceneContent::Uv2d;
  EXPECT_EQ(frame(), "\tUpdating 1 dirty tiles\n");
  EXPECT_FALSE(model_.texture_sets[0].display.has_value());
  EXPECT_TRUE(model_.texture_sets[1].display.has_value());
  EXPECT_EQ(marked(model_.texture_sets[0]), 6u);
}

class GpuBrushPreview : public testing::ViewportGpuTest {};

TEST_F(GpuBrushPreview, UploadsWhenChangedAndReplacesOnlyOnANewSize) {
  tool::BrushPreview preview;
  // Changed but without a size: nothing happens, the flag waits.
  preview.changed = true;
  EXPECT_FALSE(upload_preview_texture(preview, ctx_));
  EXPECT_TRUE(preview.changed);
  EXPECT_FALSE(*preview.gpu.borrow());

  preview.pixels.assign(8 * 4, 200);
  preview.width = 8;
  preview.height = 4;
  EXPECT_TRUE(upload_preview_texture(preview, ctx_)) << "a new resource";
  EXPECT_FALSE(preview.changed);
  const auto first = *preview.gpu.borrow();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->format, gfx::TextureFormat::R8Unorm);
  EXPECT_EQ(first->width, 8u);

  // Unchanged: nothing. New pixels of the same size: the same resource.
  EXPECT_FALSE(upload_preview_texture(preview, ctx_));
  preview.pixels.assign(8 * 4, 10);
  preview.changed = true;
  EXPECT_FALSE(upload_preview_texture(preview, ctx_));
  EXPECT_EQ(*preview.gpu.borrow(), first);
  // A new size: a new resource.
  preview.pixels.assign(16 * 4, 10);
  preview.width = 16;
  preview.changed = true;
  EXPECT_TRUE(upload_preview_texture(preview, ctx_));
  ASSERT_TRUE(*preview.gpu.borrow());
  EXPECT_NE(*preview.gpu.borrow(), first);
  EXPECT_EQ((*preview.gpu.borrow())->width, 16u);
  flush();
}

TEST_F(GpuBrushPreview, ImageCacheTexturesOfImagesWithoutTexelsAreOneTransparentTexel) {
  // A 0 x 0 image, or one whose bytes fall short of its size, gets a 1 x 1
  // texture instead of a texture of zero size or a read past the bytes.
  struct Empty final : asset::CacheImage {
    mathlib::UVec2 size() const override { return {0, 0}; }
    float aspect_ratio() const override { return 1.0f; }
    std::uint8_t sample_byte(std::uint32_t, std::uint32_t) const override { return 0; }
    mathlib::Vec4 sample_rgba(std::uint32_t, std::uint32_t) const override { return {}; }
  } empty;
  const auto t = make_asset_cache_texture(ctx_, empty, {});
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->width, 1u);
  EXPECT_EQ(t->texture.width(), 1u);
  flush();
}

}  // namespace
}  // namespace core::state::viewport
