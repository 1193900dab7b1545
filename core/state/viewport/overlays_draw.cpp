/*
 * Draws the active surface's overlays on one panel: fill and wireframe over the 3D view, or
 * symmetry lines, fill, grid and wireframe in the UV view. The preparation makes the shared
 * pipelines if needed, updates the shared grid and refreshes this panel's uniforms; the draw then
 * reads these and changes none of them. Whatever is missing or borrowed elsewhere leaves the
 * overlays out for that frame instead of failing.
 */
#include "core/state/viewport/overlays_draw.hpp"

#include "core/model/model.hpp"
#include "core/render/overlay_draws.hpp"
#include "core/state/viewport/gpu_resources.hpp"
#include "core/state/viewport/panel_draw_resources.hpp"
#include "core/state/viewport/render/surface_hold.hpp"
#include "core/state/viewport/scene_drawer.hpp"
#include "gfx/command.hpp"
#include "toolkit/core/diagnostics.hpp"
#include "toolkit/draw_gpu/shape_renderer.hpp"

namespace core::state::viewport {

namespace {

// The 3D wireframe shows from this opacity on.
constexpr float kMinWireframeOpacity = 0.001f;

// Brings the UV grid in line with the model. The grid is shared by all panels and its values come
// from the model alone, so several panels updating it in one frame ask for the same result. If
// either cell is busy or empty, the grid keeps its present state until a later preparation.
void update_grid(RenderState& render, const model::Model& model, const toolkit::draw_gpu::GpuContext& gpu) {
  auto slot = render.panel_draw.try_borrow_mut();
  auto renderer = render.renderer.try_borrow();
  if (!slot || !**slot || !renderer || !**renderer) return;
  const UvGridValues values = uv_grid_values(model);
  auto updated = render::update_uv_grid((**slot)->grid, ***renderer, gpu.device, gpu.queue, values.width,
                                        values.height, values.aspect);
  if (!updated) toolkit::core::print_line(toolkit::core::Stream::Err, "Failed to update the UV grid: " + updated.error().message);
}

}  // namespace

void OverlaysDraw::prepare(toolkit::draw::DrawPrepareContext& ctx, const toolkit::draw::Shape& placeholder) {
  ViewportDrawHost* host = draw_host_of(ctx.state);
  if (!host || !ctx.gpu) return;
  RenderState& render = host->viewport_render_state();
  const model::Model& model = host->viewport_model();
  // The grid lives inside the panel resources and its update also needs the renderer, so it is
  // tried only after those resources are known to exist.
  if (ensure_panel_draw_resources(render, *ctx.gpu)) update_grid(render, model, *ctx.gpu);
  // Done even when the pipelines could not be made, since the panel's other drawing objects read
  // the same uniforms.
  if (panel_ < model.layout.panels.size() && panel_ < render.viewports.size())
    refresh_custom_draw_data(render.viewports[panel_], *ctx.gpu, placeholder);
}

std::unique_ptr<toolkit::draw::DrawCallback> OverlaysDraw::clone_box() const {
  return std::make_unique<OverlaysDraw>(*this);
}

void OverlaysDraw::draw(toolkit::draw::DrawContext& ctx, std::uint64_t) {
  ViewportDrawHost* host = draw_host_of(ctx.state);
  if (!host || !ctx.pass) return;
  RenderState& render = host->viewport_render_state();
  const model::Model& model = host->viewport_model();
  if (panel_ >= render.viewports.size()) return;
  const Viewport& viewport = render.viewports[panel_];
  gfx::RenderPass& pass = *ctx.pass;

  auto uniforms = viewport.custom_draw.borrow();
  if (!*uniforms) return;
  const render::CustomDrawResources& panel_uniforms = **uniforms;
  // Set once for all draws below: the helpers are handed the custom draw group, and the depth
  // group where they need it, but not this one.
  pass.set_bind_group(0, panel_uniforms.frame_data_bind_group);
  const gfx::BindGroup& custom_draw = panel_uniforms.custom_draw_bind_group;
  // The resources are borrowed, not copied, and the borrow has to last through the final draw call
  // because the pipelines and the grid's bind group are used in place.
  auto shared = render.panel_draw.try_borrow();
  if (!shared || !**shared || panel_ >= model.layout.panels.size()) return;
  const render::PanelDrawResources& resources = ***shared;

  const auto& surfaces = model.surfaces;
  // Without a valid active surface nothing is drawn, and that includes the UV grid and the
  // symmetry lines, which do not belong to the surface's own buffers.
  if (!surfaces.active_surface_idx || *surfaces.active_surface_idx >= surfaces.surfaces.size()) return;
  // Kept in a local so that the hold lasts until the draws that use the surface's buffers have
  // been recorded.
  const HeldSurfaceGpu surface = hold_surface_gpu(surfaces.surfaces[*surfaces.active_surface_idx]);
  if (!surface.gpu) return;
  // The UV plane carries the active surface's UV symmetry; its lines lie
  // under the UV triangles.
  const HeldSurfaceGpu uv_plane = hold_surface_gpu(surfaces.uv_plane);
  auto framebuffer = viewport.framebuffer.borrow();
  // Points into the borrowed framebuffer, so that borrow must outlive the pointer. It is null
  // until the viewport has a framebuffer, and only the 3D overlays receive it.
  const gfx::BindGroup* depth = *framebuffer ? &(*framebuffer)->depth_bind_group : nullptr;

  switch (model.layout.panels[panel_].content) {
    case model::ViewportSceneContent::Scene3d:
      // The fill goes first so that the wireframe recorded after it lies on top.
      render::draw_surface_solid_overlay(pass, resources.pipelines, depth, custom_draw, *surface.gpu);
      // The frame's opacity: the setting, raised while a tool that works
      // on triangles is selected.
      if (panel_uniforms.frame_data.viewport.wireframe_opacity >= kMinWireframeOpacity)
        render::draw_surface_wireframe_overlay(pass, resources.pipelines, depth, custom_draw, *surface.gpu);
      break;
    case model::ViewportSceneContent::Uv2d:
      // The order of these four calls is the stacking order, from bottom to top: symmetry lines,
      // fill, grid, wireframe. Moving the fill to the end would lay it over the lines. A UV plane
      // without buffers loses just its symmetry lines, and a missing grid just the grid.
      if (uv_plane.gpu) render::draw_uv_symmetry_overlay(pass, resources.pipelines, custom_draw, *uv_plane.gpu);
      render::draw_uv_solid_overlay(pass, resources.pipelines, custom_draw, *surface.gpu);
      if (resources.grid) render::draw_uv_grid(pass, resources.pipelines, custom_draw, resources.grid->bind_group);
      render::draw_uv_wireframe_overlay(pass, resources.pipelines, custom_draw, *surface.gpu);
      break;
    case model::ViewportSceneContent::ReferenceBoard:
      break;
  }
}

}  // namespace core::state::viewport
