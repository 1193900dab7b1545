/*
 * Records one panel's scene into the caller's command encoder. Surfaces are split in two: the
 * deferred ones go through geometry, material and resolve passes, and those whose texture set asks
 * for forward display are then drawn over the result, through per-pixel linked lists where
 * available and otherwise in a plain forward pass. The order is fixed, because the deferred passes
 * clear the depth and colour targets that the display passes load. Surface buffers stay
 * read-locked while the passes drawing them are recorded, and a missing resource skips a draw, a
 * pass or the whole panel.
 */
#include "core/state/viewport/render/frame_passes.hpp"

#include <mutex>
#include <optional>
#include <shared_mutex>
#include <vector>

#include "core/model/model.hpp"
#include "core/model/surface/runtime.hpp"
#include "core/render/environment_gpu.hpp"
#include "core/render/mesh_surface.hpp"
#include "core/render/normal_map_gpu.hpp"
#include "core/render/texture_set_textures.hpp"
#include "core/state/viewport/gpu_resources.hpp"
#include "core/state/viewport/render/surface_hold.hpp"
#include "gfx/command.hpp"
#include "gfx/device.hpp"
#include "toolkit/core/diagnostics.hpp"

// Sections: surfaces and drawables; the environment of group 2; the deferred
// path; the display-texture path; the entry.
namespace core::state::viewport {

namespace {

using model::MeshSurface;
using model::TextureSet;
using model::TextureSetDisplayMode;

// ---------------------------------------------------------------------------
// Surfaces and drawables

// A surface whose GPU buffers are held under a shared lock for the whole
// recording, with the bind group of its normal map when it has one.
struct Drawable {
  const MeshSurface* surface = nullptr;
  std::shared_lock<std::shared_mutex> lock;
  // Null when the buffers could not be held; the entry still stays in its list, and every drawing
  // loop tests this before use. The pointer may be followed only while `lock` is held.
  const render::SurfaceGpuResources* gpu = nullptr;
  std::optional<gfx::BindGroup> normal_map;
};

// Turns a missing or out-of-range index into an empty result, so a value returned here can index
// `sets` directly. With two sets, index 1 is passed through and index 2 gives nothing.
std::optional<std::size_t> texture_set_of(const MeshSurface& surface, std::span<const TextureSet> sets) {
  if (!surface.texture_set_idx || *surface.texture_set_idx >= sets.size()) return std::nullopt;
  return surface.texture_set_idx;
}

// A surface without a valid texture set is not a display surface and therefore takes the deferred
// path.
bool is_display_surface(const MeshSurface& surface, std::span<const TextureSet> sets) {
  const auto set = texture_set_of(surface, sets);
  return set && sets[*set].display_mode == TextureSetDisplayMode::GpuForward;
}

// The surface's GPU buffers under a read lock; none while the slot is held
// for writing, empty or poisoned.
Drawable hold(const MeshSurface& surface) {
  Drawable d;
  d.surface = &surface;
  HeldSurfaceGpu held = hold_surface_gpu(surface);
  d.gpu = held.gpu;
  // The lock moves into the result with the pointer it protects. Left in the local `held`, it
  // would be released on return and the buffers could be replaced while their draws are being
  // recorded.
  d.lock = std::move(held.lock);
  return d;
}

// Drawables of `surfaces`, in order; the normal map of each is uploaded on
// first use and bound through `layout` with `sampler` as `label`.
std::vector<Drawable> drawables(const std::vector<MeshSurface*>& surfaces, const gfx::Device& device,
                                const gfx::Queue& queue, const gfx::BindGroupLayout& layout,
                                const gfx::Sampler& sampler, std::string_view label,
                                const std::optional<std::pair<gfx::BindGroupLayout, const PpllBuffers*>>& lists = {}) {
  std::vector<Drawable> out;
  out.reserve(surfaces.size());
  for (MeshSurface* surface : surfaces) {
    Drawable d = hold(*surface);
    // Without held buffers the surface will not be drawn, so its normal map is neither uploaded
    // nor bound.
    if (d.gpu && surface->normal_map) {
      auto& map = *surface->normal_map;
      // A failed upload is reported but does not drop the surface: if no texture or bind group
      // results, `normal_map` stays empty and the drawing loops choose the plain pipeline.
      if (auto uploaded = render::ensure_normal_map_texture(map, device, queue); !uploaded)
        toolkit::core::print_line(toolkit::core::Stream::Err, "Failed to upload normal map: " + uploaded.error().message);
      if (const auto* texture = map.gpu.get()) {
        std::vector<gfx::BindGroupEntry> entries{{0, texture->view}, {1, sampler}};
        const gfx::BindGroupLayout* group_layout = &layout;
        // For the linked-list pass the four list buffers join the normal map in one group, since
        // that pass binds both at index 3. The layout from the pair then replaces `layout`, as the
        // group has six entries instead of two.
        if (lists) {
          const PpllBuffers& b = *lists->second;
          entries.push_back({2, gfx::BufferBinding{b.head_buffer, 0, 0}});
          entries.push_back({3, gfx::BufferBinding{b.node_buffer, 0, 0}});
          entries.push_back({4, gfx::BufferBinding{b.counter_buffer, 0, 0}});
          entries.push_back({5, gfx::BufferBinding{b.overflow_buffer, 0, 0}});
          group_layout = &lists->first;
        }
        if (auto group = device.create_bind_group({label, *group_layout, std::move(entries)})) d.normal_map = *group;
      }
    }
    // Surfaces without buffers are appended too. The texture groups are built in the same surface
    // order and matched by index, so leaving one out here would pair later surfaces with the wrong
    // textures.
    out.push_back(std::move(d));
  }
  return out;
}

void draw_surface(gfx::RenderPass& pass, const Drawable& d) {
  pass.set_vertex_buffer(0, d.gpu->vertex_buffer.buffer);
  // The vertices are not indexed, so each triangle takes three of its own: 12 triangles draw 36
  // vertices.
  pass.draw(static_cast<std::uint32_t>(3 * d.gpu->triangle_count));
}

// ---------------------------------------------------------------------------
// The environment of group 2

// The bind group of the environment's GPU resources, or of the neutral
// environment when they are missing: every layout of the scene programs
// that reads lighting has group 2, and leaving it unbound would make those
// draws invalid.
std::optional<gfx::BindGroup> environment_group(RenderState& render, const render::Renderer& renderer,
                                                const gfx::Device& device, const gfx::Queue& queue,
                                                gfx::CommandEncoder& encoder) {
  // The panel's own environment is used only if its slot can be borrowed and is filled; a slot
  // that is busy at this moment also leads to the neutral one.
  if (auto gpu = render.environment.gpu.try_borrow(); gpu && (*gpu)->has_value())
    return (*gpu)->get()->environment_bind_group;
  // The borrow is mutable because the first use fills the slot. If it is refused, the caller gets
  // no group and the passes leave group 2 unset.
  auto neutral = render.neutral_environment.gpu.try_borrow_mut();
  if (!neutral) return std::nullopt;
  if (!(*neutral)->has_value()) {
    auto made = render::EnvironmentGpu::create(render.neutral_environment, device, queue);
    if (!made) {
      toolkit::core::print_line(toolkit::core::Stream::Err,
                                "Failed to create the neutral environment: " + made.error().message);
      return std::nullopt;
    }
    (*neutral)->set(std::make_unique<render::EnvironmentGpu>(std::move(*made)));
  }
  const render::EnvironmentGpu& gpu = *(*neutral)->get();
  // Processing is recorded into the same encoder, so this must happen before the passes that read
  // the environment and while no pass is open. A failure is printed and the group is returned all
  // the same.
  if (!render.neutral_environment.processed) {
    if (auto processed = gpu.process(render.neutral_environment, renderer, device, encoder); !processed)
      toolkit::core::print_line(toolkit::core::Stream::Err,
                                "Failed to process the neutral environment: " + processed.error().message);
  }
  return gpu.environment_bind_group;
}

// ---------------------------------------------------------------------------
// The passes

struct PanelFrame {
  // The members are references or a span, so a frame must not outlive the borrows and locals of
  // the entry function that builds it.
  const render::Renderer& renderer;
  const gfx::Device& device;
  const gfx::Queue& queue;
  gfx::CommandEncoder& encoder;
  std::span<TextureSet> sets;
  const gfx::BindGroup& frame_data;
  const std::optional<gfx::BindGroup>& environment;
};

// Reduces a failed view creation to an empty optional; the caller then gives up its passes without
// printing the error.
std::optional<gfx::TextureView> fresh_view(const gfx::Texture& texture) {
  auto view = texture.create_view();
  if (!view) return std::nullopt;
  return *view;
}

// Called even with an empty surface list: the geometry pass still clears the depth and the resolve
// pass still paints the background. An early return leaves the colour target as it was, and the
// display passes that may follow load that content.
void record_deferred(const PanelFrame& f, Viewport& viewport, const std::vector<MeshSurface*>& surfaces) {
  auto framebuffer = viewport.framebuffer.borrow();
  auto gbuffer = viewport.gbuffer.borrow();
  if (!*framebuffer || !*gbuffer) return;
  const ViewportFramebuffer& fb = **framebuffer;
  const ViewportGBuffer& g = **gbuffer;
  // Targets of another size than the depth buffer (the panel was resized
  // after this frame's preparation) are never drawn into together: the
  // passes would write past the smaller images.
  if (gbuffer_size_key(fb.size) != g.size_key) return;
  const auto normal = fresh_view(g.normal), color = fresh_view(g.color_alpha),
             material = fresh_view(g.metal_roughness_bump);
  if (!normal || !color || !material) return;
  const auto& geometry = f.renderer.gbuffer_geometry;

  const std::vector<Drawable> items = drawables(surfaces, f.device, f.queue, geometry.normal_map_layout,
                                                geometry.normal_map_sampler,
                                                "render::renderer::gbuffer_geometry::normal_map_bind_group");
  {
    // Only normals and depth are written here. The depth is stored because the material pass loads
    // it, the resolve pass reads it as a texture and the display passes test against it.
    gfx::RenderPass pass = f.encoder.begin_render_pass(
        {"render::passes::gbuffer_pass",
         {{*normal, std::nullopt, gfx::LoadOp::Clear, gfx::StoreOp::Store, {0, 0, 0, 0}}},
         gfx::RenderPassDepthStencilAttachment{fb.depth_view, gfx::LoadOp::Clear, gfx::StoreOp::Store, 0.0f}});
    pass.set_bind_group(0, f.frame_data);
    for (const Drawable& d : items) {
      if (!d.gpu) continue;
      if (d.normal_map) {
        pass.set_pipeline(geometry.normal_map_pipeline);
        pass.set_bind_group(1, *d.normal_map);
      } else {
        pass.set_pipeline(geometry.pipeline);
      }
      draw_surface(pass, d);
    }
    // A pass has to end before the encoder can begin the next one, hence the explicit end and the
    // narrow scope.
    pass.end();
  }

  // CPU texels in the colour and material targets survive into the resolve,
  // but only texels composed for this size: until the display blit has
  // filled them, the targets would hold a stale picture (painting, undo and
  // a new document would not show), so the material pass draws it.
  const CpuGBufferTexels& held = viewport.cpu_texels;
  // The texels count only if a refresh object exists, both sides match the render size and the
  // array is complete. At 800 x 600 that means 480000 texels; once the panel becomes 801 x 600 the
  // widths differ and the material pass runs until texels of the new size arrive.
  const bool cpu_texels = viewport.gbuffer_refresh.borrow()->has_value() && held.width > 0 && held.height > 0 &&
                          held.width == viewport.render_size.x && held.height == viewport.render_size.y &&
                          held.texels.size() == std::size_t(held.width) * std::size_t(held.height);
  if (!cpu_texels) {
    const auto& program = f.renderer.gbuffer_material;
    // Kept parallel to `items`: a surface without a texture set, material textures or bind group
    // gets an empty entry, and the loop below skips it, leaving the clear colour unless another
    // surface covers those pixels.
    std::vector<std::optional<gfx::BindGroup>> textures;
    textures.reserve(items.size());
    for (const Drawable& d : items) {
      std::optional<gfx::BindGroup> group;
      if (const auto set = texture_set_of(*d.surface, f.sets)) {
        if (const auto* low = f.sets[*set].material.get()) {
          if (auto made = f.device.create_bind_group({"render::renderer::gbuffer_material::texture_bind_group",
                                                      program.texture_layout,
                                                      {{0, low->color_view}, {1, low->mask_view}, {2, program.sampler}}}))
            group = *made;
        }
      }
      textures.push_back(std::move(group));
    }
    const gfx::Color clear{0, 0, 0, 1};
    // Both targets are cleared, which is why this pass must not run when CPU texels are to be
    // kept. The depth is loaded, not cleared, so these draws meet the depth laid down by the
    // geometry pass.
    gfx::RenderPass pass = f.encoder.begin_render_pass(
        {"render::passes::material_pass",
         {{*color, std::nullopt, gfx::LoadOp::Clear, gfx::StoreOp::Store, clear},
          {*material, std::nullopt, gfx::LoadOp::Clear, gfx::StoreOp::Store, clear}},
         gfx::RenderPassDepthStencilAttachment{fb.depth_view, gfx::LoadOp::Load, gfx::StoreOp::Store, 0.0f}});
    if (f.environment) pass.set_bind_group(2, *f.environment);
    pass.set_bind_group(0, f.frame_data);
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (!items[i].gpu || !textures[i]) continue;
      pass.set_pipeline(program.pipeline);
      pass.set_bind_group(1, *textures[i]);
      draw_surface(pass, items[i]);
    }
    pass.end();
  }

  gfx::SamplerDescriptor nearest;
  nearest.label = "render::renderer::resolve::gbuffer_sampler";
  auto sampler = f.device.create_sampler(nearest);
  if (!sampler) return;
  // The group refers to the views created above for this recording, so it is rebuilt with them and
  // not cached.
  auto resolve_group = f.device.create_bind_group({"render::renderer::resolve::gbuffer_bind_group",
                                                   f.renderer.resolve.gbuffer_layout,
                                                   {{0, *normal},
                                                    {1, *color},
                                                    {2, *material},
                                                    {3, *sampler},
                                                    {4, f.renderer.brdf_lut_view},
                                                    {5, f.renderer.brdf_lut_sampler}}});
  if (!resolve_group) return;
  // No depth attachment is given because the depth texture is bound for reading at group 3, and
  // one texture cannot be sampled and be a writable attachment in the same pass.
  gfx::RenderPass pass = f.encoder.begin_render_pass(
      {"render::passes::resolve_pass",
       {{fb.color_view, std::nullopt, gfx::LoadOp::Clear, gfx::StoreOp::Store, {0.8, 0.8, 0.8, 1.0}}},
       std::nullopt});
  if (f.environment) pass.set_bind_group(2, *f.environment);
  pass.set_bind_group(0, f.frame_data);
  pass.set_pipeline(f.renderer.resolve.pipeline);
  pass.set_bind_group(1, *resolve_group);
  pass.set_bind_group(3, fb.depth_bind_group);
  // Three vertices without a vertex buffer: the positions come from the shader, not from a
  // surface.
  pass.draw(3);
  pass.end();
}

// The display-texture bind groups (colour, material, sampler by the set's
// interpolation, BRDF look-up texture), one per surface; none where the
// set's display textures are missing.
std::vector<std::optional<gfx::BindGroup>> display_groups(const PanelFrame& f, const std::vector<MeshSurface*>& surfaces,
                                                          const gfx::BindGroupLayout& layout,
                                                          const gfx::Sampler& linear, const gfx::Sampler& nearest,
                                                          std::string_view label) {
  std::vector<std::optional<gfx::BindGroup>> out;
  out.reserve(surfaces.size());
  for (const MeshSurface* surface : surfaces) {
    std::optional<gfx::BindGroup> group;
    if (const auto set = texture_set_of(*surface, f.sets)) {
      const TextureSet& ts = f.sets[*set];
      if (const auto* display = ts.display.get()) {
        // The set's interpolation mode picks between the two samplers: Linear takes `linear`, and
        // any other mode takes `nearest`.
        const bool smooth = ts.interpolation_mode == model::TextureSetInterpolationMode::Linear;
        if (auto made = f.device.create_bind_group({label,
                                                    layout,
                                                    {{0, display->color_view},
                                                     {1, display->mask_view},
                                                     {2, smooth ? linear : nearest},
                                                     {4, f.renderer.brdf_lut_view},
                                                     {5, f.renderer.brdf_lut_sampler}}}))
          group = *made;
      }
    }
    // An empty entry is stored as well, so index i here still means surface i in the list of
    // drawables.
    out.push_back(std::move(group));
  }
  return out;
}

// The surfaces of a display-texture pass, each with its texture group at 1:
// with a normal map the normal-map pipeline and its group at 3, otherwise
// the plain pipeline and `plain_group_3` (when given) at 3. Surfaces
// without GPU buffers or textures are not drawn.
void draw_display_surfaces(gfx::RenderPass& pass, const std::vector<Drawable>& items,
                           const std::vector<std::optional<gfx::BindGroup>>& textures,
                           const gfx::RenderPipeline& plain, const gfx::RenderPipeline& mapped,
                           const gfx::BindGroup* plain_group_3) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!items[i].gpu || !textures[i]) continue;
    // The choice made here also decides what group 3 must contain, so the pipeline and the group
    // are switched by the same condition. Reusing the group of the previous surface could leave a
    // normal-map group bound under the plain pipeline.
    pass.set_pipeline(items[i].normal_map ? mapped : plain);
    pass.set_bind_group(1, *textures[i]);
    if (items[i].normal_map) pass.set_bind_group(3, *items[i].normal_map);
    else if (plain_group_3) pass.set_bind_group(3, *plain_group_3);
    draw_surface(pass, items[i]);
  }
}

// Works in two stages: the collect pass draws the surfaces into the list buffers, and the resolve
// pass turns those lists into colour. The caller must have checked that the renderer has the
// linked-list programs, because they are dereferenced at once.
void record_linked_lists(const PanelFrame& f, const ViewportFramebuffer& fb, const PpllBuffers& lists,
                         const std::vector<MeshSurface*>& surfaces) {
  const auto& p = *f.renderer.linked_lists;
  const auto textures = display_groups(f, surfaces, p.collect_texture_layout, p.linear_sampler, p.nearest_sampler,
                                       "render::renderer::ppll_collect::texture_bind_group");
  // Passing the lists makes each normal-map group carry the list buffers too, so mapped surfaces
  // can write fragments just as plain ones do through `lists.bind_group`.
  const auto items = drawables(surfaces, f.device, f.queue, p.normal_map_lists_layout, p.normal_map_sampler,
                               "render::renderer::ppll_collect::normal_map_ppll_bind_group",
                               std::make_pair(p.normal_map_lists_layout, &lists));
  // The reset is recorded ahead of the collect pass; without it, entries from the previous
  // recording would still be in the lists when new ones are added.
  lists.reset(f.encoder);
  {
    // There is no colour target: the fragments' output goes to the bound buffers. The loaded depth
    // comes from the deferred passes.
    gfx::RenderPass pass = f.encoder.begin_render_pass(
        {"render::passes::ppll_collect_pass",
         {},
         gfx::RenderPassDepthStencilAttachment{fb.depth_view, gfx::LoadOp::Load, gfx::StoreOp::Store, 0.0f}});
    if (f.environment) pass.set_bind_group(2, *f.environment);
    pass.set_bind_group(0, f.frame_data);
    draw_display_surfaces(pass, items, textures, p.collect_pipeline, p.collect_normal_map_pipeline, &lists.bind_group);
    pass.end();
  }
  // The colour is loaded so that the deferred picture remains beneath the resolved fragments. This
  // pass starts after the collect pass has ended, when all surfaces are in the lists.
  gfx::RenderPass pass = f.encoder.begin_render_pass(
      {"render::passes::ppll_resolve_pass",
       {{fb.color_view, std::nullopt, gfx::LoadOp::Load, gfx::StoreOp::Store, {}}},
       gfx::RenderPassDepthStencilAttachment{fb.depth_view, gfx::LoadOp::Load, gfx::StoreOp::Store, 0.0f}});
  pass.set_bind_group(0, f.frame_data);
  pass.set_pipeline(p.resolve_pipeline);
  pass.set_bind_group(1, lists.resolve_bind_group);
  pass.draw(3);
  pass.end();
}

// The fallback for display surfaces when linked lists are not used. It draws straight into the
// colour target, keeping the deferred picture and depth, and needs no group 3 for surfaces without
// a normal map.
void record_forward(const PanelFrame& f, const ViewportFramebuffer& fb, const std::vector<MeshSurface*>& surfaces) {
  const auto& p = f.renderer.forward_geometry;
  const auto items = drawables(surfaces, f.device, f.queue, p.normal_map_layout, p.normal_map_sampler,
                               "render::renderer::forward_geometry::normal_map_bind_group");
  const auto textures = display_groups(f, surfaces, p.texture_layout, p.linear_sampler, p.nearest_sampler,
                                       "render::renderer::forward_geometry::texture_bind_group");
  gfx::RenderPass pass = f.encoder.begin_render_pass(
      {"render::passes::forward_pass",
       {{fb.color_view, std::nullopt, gfx::LoadOp::Load, gfx::StoreOp::Store, {}}},
       gfx::RenderPassDepthStencilAttachment{fb.depth_view, gfx::LoadOp::Load, gfx::StoreOp::Store, 0.0f}});
  if (f.environment) pass.set_bind_group(2, *f.environment);
  pass.set_bind_group(0, f.frame_data);
  draw_display_surfaces(pass, items, textures, p.pipeline, p.normal_map_pipeline, nullptr);
  pass.end();
}

}  // namespace

// ---------------------------------------------------------------------------
// The entry

void render_viewport_scene(RenderState& render, model::Model& model, const gfx::Device& device, const gfx::Queue& queue,
                           gfx::CommandEncoder& encoder, std::size_t panel_index) {
  // The borrow lasts until the function returns, since every pass uses references into the
  // renderer.
  auto renderer_ref = render.renderer.try_borrow();
  if (!renderer_ref || !**renderer_ref) return;
  const render::Renderer& renderer = ***renderer_ref;
  const auto& panels = model.layout.panels;
  if (panel_index >= panels.size() || panel_index >= render.viewports.size()) return;
  const auto content = panels[panel_index].content;
  if (content == model::ViewportSceneContent::ReferenceBoard) return;
  Viewport& viewport = render.viewports[panel_index];
  // Held for the whole recording as well, because the frame passed to the passes refers to the
  // bind group inside this slot.
  auto custom = viewport.custom_draw.borrow();
  if (!*custom) return;

  std::span<TextureSet> sets(model.texture_sets);
  std::vector<MeshSurface*> deferred, display;
  // Puts each surface in exactly one list, in model order. The lists store pointers into the
  // model, so its surfaces must not be added or removed before recording ends.
  auto sort = [&](MeshSurface& s) { (is_display_surface(s, sets) ? display : deferred).push_back(&s); };
  if (content == model::ViewportSceneContent::Scene3d) {
    for (auto& s : model.surfaces.surfaces)
      if (model::surface::is_effectively_visible(s)) sort(s);
  } else {
    // Content that is neither 3D nor a reference board draws a single surface, the UV plane, and
    // its visibility is not tested.
    sort(model.surfaces.uv_plane);
  }

  // Resolved before any pass opens, since it may record processing work of its own, and shared by
  // the deferred and display passes.
  const std::optional<gfx::BindGroup> environment = environment_group(render, renderer, device, queue, encoder);
  const PanelFrame frame{renderer, device, queue, encoder, sets, (*custom)->frame_data_bind_group, environment};
  record_deferred(frame, viewport, deferred);
  if (display.empty()) return;

  auto framebuffer = viewport.framebuffer.borrow();
  if (!*framebuffer) return;
  if (content == model::ViewportSceneContent::Scene3d && renderer.linked_lists) {
    auto lists = viewport.ppll.try_borrow_mut();
    if (lists) {
      const auto& size = viewport.render_size;
      // The bounds keep each side within 16 bits, so the packed key is unique for each size. For
      // 1920 x 1080 the key is 1080 * 65536 + 1920 = 70780800.
      if (size.x > 0 && size.y > 0 && size.x <= 0xFFFF && size.y <= 0xFFFF) {
        const auto key = static_cast<std::uint32_t>(size.y) << 16 | static_cast<std::uint32_t>(size.x);
        // The old lists are dropped before the new ones are created, so this slot does not hold on
        // to two sets of buffers during a resize. Creation may leave the slot empty, which the
        // test below handles.
        if (!**lists || (**lists)->size_key != key) {
          (*lists)->reset();
          **lists = PpllBuffers::create(device, key);
        }
      }
      if (**lists) return record_linked_lists(frame, **framebuffer, ***lists, display);
    }
  }
  // Reached for UV panels, without linked-list programs, when the list slot is busy, or when it
  // holds no buffers.
  record_forward(frame, **framebuffer, display);
}

}  // namespace core::state::viewport
