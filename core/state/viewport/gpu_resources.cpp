/*
 * Brings the GPU side of surfaces, images, environment, texture sets and viewports up to date once
 * per frame, and can empty it all again. The helpers look at what a slot already holds, so
 * repeated calls make little new, and a failure is printed while the remaining items go on.
 * Release clears slots, stored errors and progress marks together, because the next preparation
 * decides from these what to rebuild. A separate per-frame update fades the surface highlights and
 * tells whether another frame is needed.
 */
#include "core/state/viewport/gpu_resources.hpp"

#include <algorithm>
#include <mutex>

#include "core/model/model.hpp"
#include "core/model/surface/runtime.hpp"
#include "core/render/environment_gpu.hpp"
#include "core/render/mesh_surface.hpp"
#include "core/render/reference_image_gpu.hpp"
#include "core/render/texture_set_textures.hpp"
#include "core/state/asset/asset_library.hpp"
#include "core/state/viewport/asset_textures.hpp"
#include "core/state/viewport/brush_preview_texture.hpp"
#include "gfx/command.hpp"
#include "toolkit/core/diagnostics.hpp"
#include "toolkit/draw_gpu/gpu_context.hpp"
#include "toolkit/draw_gpu/texture_resource.hpp"

namespace core::state::viewport {

namespace {

using toolkit::core::print_line;
using toolkit::core::Stream;

void prepare_renderer(RenderState& state, const toolkit::draw_gpu::GpuContext& ctx) {
  auto slot = state.renderer.borrow_mut();
  // The stored error matters as much as the filled slot: without it a device that refuses the
  // renderer would be asked again, and the message printed again, on every frame.
  if (*slot || state.renderer_error) return;
  auto made = render::Renderer::create(ctx.device, ctx.queue);
  if (!made) {
    state.renderer_error = made.error().message;
    print_line(Stream::Err, "Failed to create the renderer: " + made.error().message);
    return;
  }
  slot->emplace(std::move(*made));
}

// A failure stays with this surface: it is reported by name and the caller's loop carries on with
// the next one.
void prepare_surface(model::MeshSurface& surface, std::span<const model::TextureSet> texture_sets,
                     const toolkit::draw_gpu::GpuContext& ctx) {
  if (auto prepared = render::prepare_gpu_buffers(surface, ctx.device, &ctx.queue, texture_sets); !prepared) {
    print_line(Stream::Err, "Failed to prepare the buffers of surface \"" + surface.name +
                                "\": " + prepared.error().message);
  }
}

void prepare_environment(render::Environment& environment, const toolkit::draw_gpu::GpuContext& ctx) {
  // This borrow ends with the condition, so the mutable borrow at the end of the function does not
  // collide with it. A failed creation leaves the cell empty, and the next frame tries again.
  if (environment.gpu.borrow()->has_value()) return;
  auto made = render::EnvironmentGpu::create(environment, ctx.device, ctx.queue);
  if (!made) {
    print_line(Stream::Err, "Failed to create the environment's GPU resources: " + made.error().message);
    return;
  }
  environment.gpu.borrow_mut()->set(std::make_unique<render::EnvironmentGpu>(std::move(*made)));
}

void process_environment(RenderState& state, const toolkit::draw_gpu::GpuContext& ctx,
                         gfx::CommandEncoder& encoder) {
  auto renderer = state.renderer.borrow();
  // Without a renderer the work waits for a later frame. The processed mark keeps it from being
  // recorded again once it has been done.
  if (!*renderer || state.environment.processed) return;
  auto gpu = state.environment.gpu.borrow();
  const render::EnvironmentGpu* bundle = gpu->get();
  if (!bundle) return;
  if (auto done = bundle->process(state.environment, **renderer, ctx.device, encoder); !done) {
    print_line(Stream::Err, "Failed to record the environment's processing: " + done.error().message);
  }
}

}  // namespace

// Collects the union over all panels, so a set shown twice is flagged once. With three texture
// sets and one 3D panel whose visible surfaces use sets 0, 2 and 5, the result is {1, 0, 1}: index
// 5 is out of range and dropped. A set used just by hidden surfaces stays 0.
std::vector<std::uint8_t> texture_set_use_flags(const model::Model& model) {
  std::vector<std::uint8_t> used(model.texture_sets.size(), 0);
  auto flag = [&](const std::optional<std::size_t>& index) {
    if (index && *index < used.size()) used[*index] = 1;
  };
  for (const model::Panel& panel : model.layout.panels) {
    switch (panel.content) {
      case model::ViewportSceneContent::Scene3d:
        for (const model::MeshSurface& surface : model.surfaces.surfaces)
          if (model::surface::is_effectively_visible(surface)) flag(surface.texture_set_idx);
        break;
      case model::ViewportSceneContent::Uv2d:
        flag(model.surfaces.uv_plane.texture_set_idx);
        break;
      case model::ViewportSceneContent::ReferenceBoard:
        break;
    }
  }
  return used;
}

void prepare_gpu_resources(RenderState& state, const GpuFrameSources& sources, toolkit::draw_gpu::GpuContext& ctx,
                           gfx::CommandEncoder& encoder) {
  model::Model& model = sources.model;
  // Comes first because the environment's processing at the end needs the renderer; made here, it
  // can serve that step in the same frame.
  prepare_renderer(state, ctx);
  // Hidden surfaces are prepared as well; visibility counts only for the texture-set flags further
  // down.
  for (model::MeshSurface& surface : model.surfaces.surfaces) prepare_surface(surface, model.texture_sets, ctx);
  prepare_surface(model.surfaces.uv_plane, model.texture_sets, ctx);
  // The interface took the thumbnails and previews there were when it was
  // built, before this preparation: those made now show once it is built
  // again.
  if (render::prepare_reference_images(model.references.images, ctx)) state.interface_textures_made = true;
  prepare_environment(state.environment, ctx);

  // Asset thumbnails need no mark: taking them in sets the flag that the
  // next frame announces with a message, which builds the interface again,
  // and their textures are made here in the same frame.
  sources.assets.thumbnails.make_textures(
      [&ctx](std::span<const std::uint8_t> pixels) { return make_thumbnail_texture(ctx, pixels); });
  sources.assets.image_cache.make_textures([&ctx](const asset::CacheImage& image, std::span<const std::uint8_t> rgba) {
    return make_asset_cache_texture(ctx, image, rgba);
  });
  // Entries may be null and are skipped. A true result means a texture the interface has not yet
  // taken, hence the mark.
  for (const std::shared_ptr<tool::BrushPreview>& preview : sources.brush_previews)
    if (preview && upload_preview_texture(*preview, ctx)) state.interface_textures_made = true;

  // Computed anew each frame, so a change of panel content or surface visibility reaches the
  // texture sets without any notification.
  const std::vector<std::uint8_t> used = texture_set_use_flags(model);
  const render::DomainSlots slots = render::DomainSlots::from_usage(model.domains.find_usage_slots());
  render::prepare_texture_set_textures(model.texture_sets, used, slots, ctx.device, ctx.queue);
  prepare_viewport_gbuffers(state.viewports, ctx.device, ctx.queue);
  // Last, so that both the renderer and the environment's resources made above are there and a new
  // environment can be processed in its first frame.
  process_environment(state, ctx, encoder);
}

void release_gpu_resources(RenderState& state, const GpuFrameSources& sources) {
  model::Model& model = sources.model;
  state.panel_draw.borrow_mut()->reset();
  // Errors are cleared along with the objects, since a stored renderer error alone would stop
  // prepare_renderer from trying on the next device.
  state.panel_draw_error.reset();
  state.renderer.borrow_mut()->reset();
  state.renderer_error.reset();
  for (model::MeshSurface& surface : model.surfaces.surfaces) model::surface::invalidate_gpu(surface);
  model::surface::invalidate_gpu(model.surfaces.uv_plane);
  for (model::ImageReference& reference : model.references.images) reference.gpu.reset();
  state.environment.gpu.borrow_mut()->reset();
  // Left true, this would make process_environment skip the new resources, which would then never
  // be filled.
  state.environment.processed = false;
  state.neutral_environment.gpu.borrow_mut()->reset();
  state.neutral_environment.processed = false;
  sources.assets.thumbnails.release_textures();
  sources.assets.image_cache.release_textures();
  for (const std::shared_ptr<tool::BrushPreview>& preview : sources.brush_previews) {
    if (!preview) continue;
    // The lock covers both writes, so another holder of it cannot find the texture gone while the
    // preview still counts as unchanged.
    std::unique_lock lock(preview->lock);
    preview->gpu.borrow_mut()->reset();
    preview->changed = true;
  }
  for (model::TextureSet& set : model.texture_sets) {
    set.material.reset();
    set.display.reset();
    // Uploads go by marked tiles, so a new display texture would stay without the tiles that were
    // clean before the release.
    model::mark_all_display_tiles_dirty(set);
  }
  for (Viewport& viewport : state.viewports) viewport.release_gpu_resources();
}

bool update_render_state(RenderState& state, model::Model& model, float dt_seconds) {
  bool flashing = false;
  auto fade = [&](model::MeshSurface& surface) {
    model::SurfaceRuntime* runtime = surface.runtime.get();
    if (!runtime) return;
    // Tested before the fade, so the frame that brings a highlight to 0 still asks for one more,
    // which draws the surface without it. From 0.05 with steps of 0.02 the strength goes to 0.03,
    // 0.01 and 0; those three calls return true on its account, the fourth does not.
    flashing = flashing || runtime->highlight_strength > 0.0f;
    // The strength is in effect the number of seconds left: a value of 1 fades out in one second
    // at any frame rate.
    runtime->highlight_strength = std::max(runtime->highlight_strength - dt_seconds, 0.0f);
  };
  for (model::MeshSurface& surface : model.surfaces.surfaces) fade(surface);
  fade(model.surfaces.uv_plane);
  // An unprocessed environment keeps frames coming even when nothing flashes, because its
  // processing is recorded during a frame's preparation.
  return flashing || !state.environment.processed;
}

}  // namespace core::state::viewport
