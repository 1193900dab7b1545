// A frame of the demonstration document (the start-up document: its mesh
// with the normal map, a 4096 x 4096 texture set of two layers) in one 3D
// panel of 1920 x 1080 on the software Vulkan driver (lavapipe). A frame is
// the panel's frame uniforms and its scene passes, submitted and waited for;
// the GPU preparation runs before the timing (its uploads are bench/upload's
// subject). Paths, each its own benchmark so their passes are timed apart:
// - Deferred: g-buffer, material (the 128 x 128 material textures), resolve;
// - DeferredCpuTexels: g-buffer and resolve over CPU-fed targets (no material
//   pass): the g-buffer and resolve passes alone;
// - Forward: the deferred passes over no surface (clear and resolve of the
//   background) and the forward pass of the display textures (opaque);
// - LinkedLists: the same with the per-pixel linked lists (collect and list
//   resolve) in place of the forward pass: transparency.
// The ratios are each path over the deferred one.
//
// Texels: the CPU side of the panel's frame for a `CpuDeferred` texture set,
// the display blit's texels of the whole panel composed from its pick map,
// over the demonstration document with a metalness and a roughness domain
// (the base layer holds both, the colour layer above it neither): without a
// tool preview, and with a preview of the colour laid over the colour layer
// (its slot's canvases stand in for the colour, the document's storages
// show the rest). The ratio is the preview over the plain composition.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <optional>

#include "application/notification/notifications.hpp"
#include "bench/ratio_reporter.hpp"
#include "core/model/model.hpp"
#include "core/model/surface/rebuild.hpp"
#include "core/state/asset/asset_library.hpp"
#include "core/state/editor/dispatcher.hpp"
#include "core/state/editor/setup_op.hpp"
#include "core/state/history/history.hpp"
#include "core/state/tool/tool_blit_slot.hpp"
#include "core/state/viewport/display_blit.hpp"
#include "core/state/viewport/gpu_resources.hpp"
#include "core/state/viewport/render/frame_passes.hpp"
#include "core/state/viewport/texture.hpp"
#include "gfx/gfx.hpp"
#include "toolkit/draw_gpu/gpu_context.hpp"

namespace {

using namespace core::state;

// The editor's host: nothing to show, nothing to render.
struct QuietHost final : editor::EditorHost {
  void mark_runtime_viewports_for_redraw() override {}
  void refresh_viewports(bool) override {}
  void sync_viewport_states() override {}
  void release_viewport_content_resources(std::size_t, core::model::ViewportSceneContent) override {}
  void frame_panel_cameras(std::span<const std::optional<mathlib::data::bvh::Aabb>>) override {}
  void set_environment(const editor::EnvironmentPicture&) override {}
  void set_tool_asset_slot(std::uint8_t, const editor::AssetRef&) override {}
  void clear_tool_asset_slot(std::uint8_t) override {}
  void reset_stencil_position() override {}
  void reset_stencil_rotation() override {}
  void reset_stencil_scale() override {}
  void render_display(editor::GpuAccess&) override {}
  void refresh() override {}
};

struct Bench {
  gfx::Instance instance;
  toolkit::draw_gpu::GpuContext ctx;
  core::model::Model model = core::model::Model::make_empty();
  viewport::RenderState render;
  std::optional<asset::AssetLibrary> assets;
  std::optional<support::Receiver<asset::ThumbnailRequest>> requests;
  std::optional<support::Sender<asset::ThumbnailResult>> results;
  std::optional<core::render::LinkedListPrograms> lists;
};

// The demonstration document, then `more` sent to its editor.
void build_document(core::model::Model& model, asset::AssetLibrary& assets,
                    const std::vector<editor::EditorAction>& more) {
  history::History history;
  application::notification::Notifications notifications;
  editor::EditorState editor_state;
  QuietHost host;
  editor::EditorContext ectx{model, history, notifications, editor_state, assets, host};
  editor::build_startup_document(ectx, QUODA_BUILD_ASSETS_DIR);
  for (const editor::EditorAction& action : more) editor::apply(ectx, action, nullptr);
  (void)core::model::surface::rebuild_surfaces(model);
}

Bench& bench() {
  static Bench* b = [] {
    auto* out = new Bench;
    out->instance = gfx::Instance::create({}).value();
    const gfx::Adapter adapter = out->instance.request_adapter({gfx::PowerPreference::None, true, nullptr}).value();
    auto device = adapter.request_device({"bench::render", adapter.features() & gfx::Feature::Float32Filterable,
                                          gfx::clamp_limits(gfx::Limits{}, adapter.limits())});
    out->ctx.device = device.value().first;
    out->ctx.queue = device.value().second;
    out->ctx.surface_config.format = gfx::TextureFormat::Bgra8Unorm;
    std::printf("Adapter: %s\n", adapter.get_info().name.c_str());

    auto [request_tx, request_rx] = support::make_channel<asset::ThumbnailRequest>();
    auto [result_tx, result_rx] = support::make_channel<asset::ThumbnailResult>();
    out->requests.emplace(std::move(request_rx));
    out->results.emplace(std::move(result_tx));
    out->assets.emplace(asset::ThumbnailService(std::move(request_tx), std::move(result_rx)));
    build_document(out->model, *out->assets, {});

    auto& panel = out->model.layout.panels[0];
    panel.camera_3d.camera.position = {2.0f, 1.0f, 0.5f};
    panel.camera_3d.camera.forward = mathlib::normalize_or_zero(mathlib::Vec3{-2.0f, -1.0f, -0.5f});
    viewport::sync_viewports_with_layout(out->model.layout, out->render.viewports);
    out->render.viewports[0].set_display_size(1920 * 256, 1080 * 256, 1.0f);
    return out;
  }();
  return *b;
}

enum class Path { Deferred, DeferredCpuTexels, Forward, LinkedLists };

void set_path(Bench& b, Path path) {
  const bool display = path == Path::Forward || path == Path::LinkedLists;
  for (auto& set : b.model.texture_sets)
    set.display_mode = display ? core::model::TextureSetDisplayMode::GpuForward
                               : core::model::TextureSetDisplayMode::CpuDeferred;
  auto& v = b.render.viewports[0];
  if (path == Path::DeferredCpuTexels) v.ensure_targets();
  else v.release_gbuffer_refresh();
  // The preparation of the path's textures, and the linked-list programs
  // taken away for the forward pass.
  auto encoder = b.ctx.device.create_command_encoder().value();
  viewport::prepare_gpu_resources(b.render, {b.model, *b.assets, {}}, b.ctx, encoder);
  (void)b.ctx.queue.submit(encoder.finish());
  (void)b.ctx.device.poll(true);
  auto renderer = b.render.renderer.borrow_mut();
  if (!*renderer) return;
  if (path == Path::Forward && (*renderer)->linked_lists) b.lists = std::exchange((*renderer)->linked_lists, std::nullopt);
  if (path != Path::Forward && b.lists) (*renderer)->linked_lists = std::exchange(b.lists, std::nullopt);
}

void frame(Bench& b) {
  auto& v = b.render.viewports[0];
  {
    auto fb = v.framebuffer.borrow_mut();
    viewport::ensure_framebuffer(*fb, b.ctx.device, v.render_size);
  }
  viewport::update_viewport_texture_uniforms(v, b.model.layout.panels[0], {}, b.ctx.device, b.ctx.queue);
  auto encoder = b.ctx.device.create_command_encoder().value();
  viewport::render_viewport_scene(b.render, b.model, b.ctx.device, b.ctx.queue, encoder, 0);
  (void)b.ctx.queue.submit(encoder.finish());
  (void)b.ctx.device.poll(true);
}

void BM_Frame(benchmark::State& state) {
  Bench& b = bench();
  const auto path = static_cast<Path>(state.range(0));
  set_path(b, path);
  frame(b);  // linked lists and pipelines made outside the timing
  for (auto _ : state) frame(b);
  state.counters["pixels"] = 1920.0 * 1080.0;
}

BENCHMARK(BM_Frame)
    ->ArgName("path")
    ->Arg(static_cast<int>(Path::Deferred))
    ->Arg(static_cast<int>(Path::DeferredCpuTexels))
    ->Arg(static_cast<int>(Path::Forward))
    ->Arg(static_cast<int>(Path::LinkedLists))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The document with its metalness and roughness, its panel's pick map and
// a tool view with a canvas per domain, the colour marked painted.
struct Texels {
  core::model::Model model = core::model::Model::make_empty();
  viewport::RenderState render;
  core::state::tool::ToolBlitSlot slot;
};

Texels& texels() {
  static Texels* t = [] {
    Bench& b = bench();
    auto* out = new Texels;
    using core::model::CanvasFormat;
    using core::model::DomainUsage;
    build_document(out->model, *b.assets,
                   {editor::AddDomain{"Metallic", DomainUsage::Metalness, CanvasFormat::ByteChannel},
                    editor::AddDomain{"Roughness", DomainUsage::Roughness, CanvasFormat::ByteChannel},
                    editor::SetLayerDomainStorage{0, 0, 2, 2}, editor::SetLayerDomainStorage{0, 0, 3, 1}});
    out->model.layout.panels[0].camera_3d = b.model.layout.panels[0].camera_3d;
    viewport::sync_viewports_with_layout(out->model.layout, out->render.viewports);
    auto& v = out->render.viewports[0];
    v.set_display_size(1920 * 256, 1080 * 256, 1.0f);
    v.ensure_targets();
    viewport::DisplayBlitInputs inputs;
    inputs.device = &b.ctx.device;
    inputs.queue = &b.ctx.queue;
    inputs.print_line = [](std::string_view) {};
    (void)viewport::render_display_blit(out->render, out->model, inputs);
    std::vector<core::model::CanvasFormat> formats{out->model.domains.mask.format};
    for (const core::model::Domain& d : out->model.domains.custom) formats.push_back(d.format);
    for (const core::model::CanvasFormat format : formats)
      out->slot.domain_canvases.canvases.push_back(
          core::model::layer::Canvas::create(format, v.render_size.x, v.render_size.y).value());
    core::state::tool::mark_painted_domains(out->slot, std::vector<std::uint64_t>{1});
    return out;
  }();
  return *t;
}

void BM_Texels(benchmark::State& state) {
  Texels& t = texels();
  auto& v = t.render.viewports[0];
  std::optional<viewport::ToolPreview> preview;
  if (state.range(0) != 0) preview = viewport::ToolPreview{0, &t.slot};
  const viewport::RefreshRect whole{0, 0, v.render_size.x, v.render_size.y};
  for (auto _ : state)
    viewport::compose_gbuffer_texels(v.pick_map, v.cpu_texels.texels, v.render_size.x, v.render_size.y, whole,
                                     t.model.texture_sets, t.model, preview);
  state.counters["pixels"] = static_cast<double>(whole.width) * whole.height;
}

BENCHMARK(BM_Texels)->ArgName("preview")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return quoda_bench::run_with_ratios(
      argc, argv,
      {{"BM_Frame/path:1", "BM_Frame/path:0", "g-buffer + resolve (CPU texels) / deferred"},
       {"BM_Frame/path:2", "BM_Frame/path:0", "forward (opaque) / deferred"},
       {"BM_Frame/path:3", "BM_Frame/path:0", "linked lists (transparency) / deferred"},
       {"BM_Texels/preview:1", "BM_Texels/preview:0", "texels with a colour preview / without"}});
}
