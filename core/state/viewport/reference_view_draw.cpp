/*
 * Draws the reference board of one panel in three steps that share the render state found through
 * the application's draw host. The frame hook fits the viewport to the box, the prepare step
 * builds GPU bindings and uniforms, and the draw step only reads what those left behind. Each step
 * returns early when the host or a resource it needs is absent, so a panel can stay blank until
 * everything exists.
 */
#include "core/state/viewport/reference_view_draw.hpp"

#include "core/model/model.hpp"
#include "core/render/overlay_draws.hpp"
#include "core/render/reference_image_gpu.hpp"
#include "core/state/viewport/gpu_resources.hpp"
#include "core/state/viewport/panel_draw_resources.hpp"
#include "core/state/viewport/scene_drawer.hpp"
#include "gfx/command.hpp"
#include "toolkit/draw_gpu/shape_renderer.hpp"

namespace core::state::viewport {

namespace {

// An index past the layout's end answers false, so callers may index the layout's panels once this
// has returned true.
bool shows_board(const model::Model& model, std::size_t panel) {
  return panel < model.layout.panels.size() &&
         model.layout.panels[panel].content == model::ViewportSceneContent::ReferenceBoard;
}

}  // namespace

void ReferenceViewDraw::frame_hook(toolkit::core::AppState& state, const toolkit::draw::Shape& placeholder,
                                   float scale) {
  ViewportDrawHost* host = draw_host_of(&state);
  if (!host) return;
  RenderState& render = host->viewport_render_state();
  // The range check guards the indexing below. A scale that is zero, negative or not a number is
  // replaced by 1 before sizing.
  if (panel_ >= render.viewports.size() || placeholder.type != 0) return;
  (void)size_viewport_from_box(render.viewports[panel_], placeholder, scale > 0.0f ? scale : 1.0f);
  host->update_viewport(panel_);
}

void ReferenceViewDraw::prepare(toolkit::draw::DrawPrepareContext& ctx, const toolkit::draw::Shape& placeholder) {
  ViewportDrawHost* host = draw_host_of(ctx.state);
  if (!host || !ctx.gpu) return;
  RenderState& render = host->viewport_render_state();
  model::Model& model = host->viewport_model();
  (void)ensure_panel_draw_resources(render, *ctx.gpu);
  // This runs before the board test below, so the images' bind groups are made even when this
  // panel shows something else.
  if (auto renderer = render.renderer.try_borrow(); renderer && **renderer) {
    const gfx::BindGroupLayout& layout = (**renderer)->panels.reference_image_texture_layout;
    for (model::ImageReference& reference : model.references.images) {
      if (model::ReferenceImageGpu* gpu = reference.gpu.get())
        (void)render::ensure_reference_bind_group(*gpu, layout, ctx.gpu->device);
    }
  }
  // A 3D or UV panel's uniforms are its picture's to keep.
  if (!shows_board(model, panel_) || panel_ >= render.viewports.size()) return;
  // The layout and the viewport list are separate containers, which is why the index was checked
  // against both.
  Viewport& viewport = render.viewports[panel_];
  refresh_custom_draw_data(viewport, *ctx.gpu, placeholder);
  update_viewport_texture_uniforms(viewport, model.layout.panels[panel_], host->frame_uniform_inputs(),
                                   ctx.gpu->device, ctx.gpu->queue);
}

std::unique_ptr<toolkit::draw::DrawCallback> ReferenceViewDraw::clone_box() const {
  return std::make_unique<ReferenceViewDraw>(*this);
}

void ReferenceViewDraw::draw(toolkit::draw::DrawContext& ctx, std::uint64_t) {
  ViewportDrawHost* host = draw_host_of(ctx.state);
  if (!host || !ctx.pass) return;
  RenderState& render = host->viewport_render_state();
  const model::Model& model = host->viewport_model();
  if (!shows_board(model, panel_) || panel_ >= render.viewports.size()) return;
  const Viewport& viewport = render.viewports[panel_];
  gfx::RenderPass& pass = *ctx.pass;

  // The borrow is kept until the function returns because the background and image draws use a
  // reference into this slot.
  auto uniforms = viewport.custom_draw.borrow();
  if (!*uniforms) return;
  pass.set_bind_group(0, (*uniforms)->frame_data_bind_group);
  const gfx::BindGroup& custom_draw = (*uniforms)->custom_draw_bind_group;
  auto shared = render.panel_draw.try_borrow();
  if (!shared || !**shared) return;
  const render::PanelPipelines& pipelines = (**shared)->pipelines;
  render::draw_reference_background(pass, pipelines, custom_draw);
  // List order is paint order. Hidden images and those without GPU data are passed over without
  // ending the loop.
  for (const model::ImageReference& reference : model.references.images) {
    if (!reference.visible) continue;
    if (const model::ReferenceImageGpu* gpu = reference.gpu.get())
      render::draw_reference_image(pass, pipelines, custom_draw, *gpu);
  }
}

}  // namespace core::state::viewport
