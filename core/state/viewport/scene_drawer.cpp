/*
 * Renders a panel's 3D scene into its framebuffer and offers the image as the texture of the
 * panel's placeholder shape. `frame_hook` sizes the viewport ahead of the GPU preparation,
 * `prepare` updates framebuffer and uniforms and records the scene passes, and `draw` hands over
 * the bind group that `prepare` left in `composite_`. That group is stored with the colour texture
 * it was made from, which is how a remade framebuffer is noticed. Panels showing a reference board
 * are passed over, except that `prepare` empties their scene targets.
 */
#include "core/state/viewport/scene_drawer.hpp"

#include "core/model/model.hpp"
#include "core/state/viewport/gpu_resources.hpp"
#include "core/state/viewport/render/frame_passes.hpp"
#include "core/state/viewport/viewport.hpp"
#include "gfx/device.hpp"
#include "toolkit/draw_gpu/shape_renderer.hpp"

namespace core::state::viewport {

namespace {

// A panel out of range counts as not being a reference board, so a false result does not prove
// that the index is valid; callers check it against the lists they index.
bool shows_reference_board(const model::Model& model, std::size_t panel) {
  return panel < model.layout.panels.size() &&
         model.layout.panels[panel].content == model::ViewportSceneContent::ReferenceBoard;
}

// The panel's scene targets, which a reference board does not use.
void release_scene_targets(Viewport& viewport) {
  viewport.framebuffer.borrow_mut()->reset();
  viewport.gbuffer.borrow_mut()->reset();
  viewport.ppll.borrow_mut()->reset();
  viewport.blit_pipeline.borrow_mut()->reset();
}

}  // namespace

// The cast yields null for a null state as well as for one that is not a `ViewportDrawHost`, so
// testing the result covers both cases.
ViewportDrawHost* draw_host_of(toolkit::core::AppState* state) { return dynamic_cast<ViewportDrawHost*>(state); }

// Passes on the result of `set_display_size`; on true, both callers release the viewport's
// g-buffer refresh.
bool size_viewport_from_box(Viewport& viewport, const toolkit::draw::Shape& placeholder, float scale) {
  return viewport.set_display_size(logical_units(placeholder.w, scale), logical_units(placeholder.h, scale), scale);
}

void refresh_custom_draw_data(Viewport& viewport, const toolkit::draw_gpu::GpuContext& gpu,
                              const toolkit::draw::Shape& placeholder) {
  const render::CustomDrawShape shape{placeholder.x, placeholder.y, placeholder.w, placeholder.h,
                                      placeholder.type == 0, placeholder.opacity};
  render::update_custom_draw_data(viewport.custom_draw, gpu.device, gpu.queue, gpu.viewport.window_width,
                                  gpu.viewport.window_height, shape);
}

void ScenePanelDrawer::frame_hook(toolkit::core::AppState& state, const toolkit::draw::Shape& placeholder,
                                  float scale) {
  // A zero, negative or NaN scale falls back to 1. The value is kept because `prepare` sizes the
  // viewport again and is not given a scale.
  scale_ = scale > 0.0f ? scale : 1.0f;
  // Sized before the frame's GPU preparation, so the g-buffer targets made
  // there already have the panel's new render size. A reference board is
  // sized by its own drawing object.
  ViewportDrawHost* host = draw_host_of(&state);
  if (!host || placeholder.type != 0 || shows_reference_board(host->viewport_model(), panel_)) return;
  RenderState& render = host->viewport_render_state();
  if (panel_ >= render.viewports.size()) return;
  if (size_viewport_from_box(render.viewports[panel_], placeholder, scale_))
    render.viewports[panel_].release_gbuffer_refresh();
}

void ScenePanelDrawer::prepare(toolkit::draw::DrawPrepareContext& ctx, const toolkit::draw::Shape& placeholder) {
  ViewportDrawHost* host = draw_host_of(ctx.state);
  if (!host || !ctx.gpu || !ctx.encoder) return;
  RenderState& render = host->viewport_render_state();
  model::Model& model = host->viewport_model();
  if (panel_ >= render.viewports.size() || panel_ >= model.layout.panels.size()) return;
  Viewport& viewport = render.viewports[panel_];
  if (shows_reference_board(model, panel_)) {
    release_scene_targets(viewport);
    // The group refers to the colour texture just released, so it goes as well, and `draw` has no
    // stale image to offer if the panel later shows a scene again.
    composite_->reset();
    return;
  }
  if (placeholder.type == 0 && size_viewport_from_box(viewport, placeholder, scale_)) viewport.release_gbuffer_refresh();
  {
    // The write borrow lives only in this block: `render_viewport_scene` needs the framebuffer
    // too, and it is borrowed again for reading further down.
    auto framebuffer = viewport.framebuffer.borrow_mut();
    if (!ensure_framebuffer(*framebuffer, ctx.gpu->device, viewport.render_size)) return;
  }
  update_viewport_texture_uniforms(viewport, model.layout.panels[panel_], host->frame_uniform_inputs(),
                                   ctx.gpu->device, ctx.gpu->queue);
  // The 3D draw list's depth test reads the camera's planes.
  if (auto uniforms = viewport.custom_draw.try_borrow_mut(); uniforms && **uniforms) {
    (**uniforms)->update_project_constants(ctx.gpu->queue, viewport.render_camera.near, viewport.render_camera.far);
  }
  // Comes after the framebuffer, texture uniforms and camera planes are up to date, since the
  // recorded passes depend on them.
  render_viewport_scene(render, model, ctx.gpu->device, ctx.gpu->queue, *ctx.encoder, panel_);

  // The composite group follows the framebuffer's colour texture.
  auto framebuffer = viewport.framebuffer.borrow();
  // The slot is known to be filled here, because `ensure_framebuffer` returned true above.
  const gfx::Texture& color = (*framebuffer)->color;
  // Compares the texture objects and not their sizes. `ensure_framebuffer` keeps its textures
  // while the size is unchanged, so the group is rebuilt only after a new framebuffer was made or
  // the group was dropped.
  if (*composite_ && (*composite_)->first.object() == color.object()) return;
  composite_->reset();
  const gfx::Device& device = ctx.gpu->device;
  auto layout = device.create_bind_group_layout(
      {"state::viewport::framebuffer::composite_layout",
       {{0, gfx::ShaderStage::Fragment,
         gfx::TextureBindingLayout{gfx::TextureSampleType::Float, gfx::TextureViewDimension::D2, false}},
        {1, gfx::ShaderStage::Fragment, gfx::SamplerBindingLayout{gfx::SamplerBindingType::Filtering}}}});
  auto sampler = device.create_sampler(gfx::SamplerDescriptor::clamped_linear("state::viewport::framebuffer::sampler"));
  // `composite_` is already empty at this point, so a refused layout, sampler or group leaves the
  // panel without a scene texture, and the next `prepare` tries again.
  if (!layout || !sampler) return;
  auto group = device.create_bind_group(
      {"state::viewport::framebuffer::composite", *layout, {{0, (*framebuffer)->color_view}, {1, *sampler}}});
  if (group) *composite_ = std::make_pair(color, *group);
}

std::unique_ptr<toolkit::draw::DrawCallback> ScenePanelDrawer::clone_box() const {
  return std::make_unique<ScenePanelDrawer>(*this);
}

void ScenePanelDrawer::draw(toolkit::draw::DrawContext& ctx, std::uint64_t) {
  ViewportDrawHost* host = draw_host_of(ctx.state);
  if (!host || shows_reference_board(host->viewport_model(), panel_)) return;
  // Without a group the context's texture stays as the caller set it.
  if (*composite_) ctx.texture = (*composite_)->second;
}

}  // namespace core::state::viewport
