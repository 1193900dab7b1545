/*
 * Feeds and draws one panel's overlay lists in three steps that meet in the viewport's borrow
 * cells. The frame hook stamps the frame's size, camera and scale on the lists and has the host
 * refill them, the preparation uploads them, and the draw records them into the pass. The object
 * itself carries just a panel index, so each step looks its viewport up again and leaves quietly
 * when the host, the panel or a GPU object is absent.
 */
#include "core/state/viewport/draw_lists_draw.hpp"

#include <algorithm>

#include "core/render/draw_list_resources.hpp"
#include "core/state/viewport/gpu_resources.hpp"
#include "core/state/viewport/scene_drawer.hpp"
#include "toolkit/draw_gpu/shape_renderer.hpp"

namespace core::state::viewport {

void DrawListsDraw::frame_hook(toolkit::core::AppState& state, const toolkit::draw::Shape&, float scale) {
  ViewportDrawHost* host = draw_host_of(&state);
  if (!host) return;
  // Every panel's object copies every view; the last copy of a frame wins,
  // and all copies of one frame are equal.
  for (Viewport& viewport : host->viewport_render_state().viewports) {
    // Lists that are held elsewhere keep their earlier values for this frame. A negative size
    // becomes 0 before the unsigned cast, which would turn -1 into 4294967295.
    auto lists = viewport.overlay_lists.try_borrow_mut();
    if (!lists) continue;
    (*lists)->render_size = {static_cast<std::uint32_t>(std::max(viewport.render_size.x, 0)),
                             static_cast<std::uint32_t>(std::max(viewport.render_size.y, 0))};
    (*lists)->camera = viewport.render_camera;
    (*lists)->display_scale = scale;
  }
  // The loop has given back its borrows by now, so the update can take the lists itself and finds
  // this frame's size and camera in them.
  host->update_viewport(panel_);
}

void DrawListsDraw::prepare(toolkit::draw::DrawPrepareContext& ctx, const toolkit::draw::Shape& placeholder) {
  ViewportDrawHost* host = draw_host_of(ctx.state);
  if (!host || !ctx.gpu) return;
  RenderState& render = host->viewport_render_state();
  if (panel_ >= render.viewports.size()) return;
  Viewport& viewport = render.viewports[panel_];
  // The uniforms come before the lists because draw stops early while custom_draw is empty, even
  // if the lists were uploaded.
  refresh_custom_draw_data(viewport, *ctx.gpu, placeholder);
  render::sync_viewport_draw_lists(viewport.shape_canvas, viewport.custom_draw, viewport.overlay_lists,
                                   ctx.gpu->device, ctx.gpu->queue, ctx.gpu->surface_config.format);
}

std::unique_ptr<toolkit::draw::DrawCallback> DrawListsDraw::clone_box() const {
  return std::make_unique<DrawListsDraw>(*this);
}

void DrawListsDraw::draw(toolkit::draw::DrawContext& ctx, std::uint64_t) {
  ViewportDrawHost* host = draw_host_of(ctx.state);
  if (!host || !ctx.pass) return;
  RenderState& render = host->viewport_render_state();
  if (panel_ >= render.viewports.size()) return;
  const Viewport& viewport = render.viewports[panel_];
  // This borrow and those below last until the function returns, so the bind groups they lead to
  // stay in place while the pass is recorded.
  auto uniforms = viewport.custom_draw.borrow();
  if (!*uniforms) return;
  auto framebuffer = viewport.framebuffer.borrow();
  auto canvas = viewport.shape_canvas.borrow();
  if (!*canvas) return;
  auto lists = viewport.overlay_lists.try_borrow();
  if (!lists) return;
  render::draw_viewport_draw_lists(*ctx.pass, **canvas, (*uniforms)->custom_draw_bind_group,
                                   *framebuffer ? &(*framebuffer)->depth_bind_group : nullptr, **lists);
}

}  // namespace core::state::viewport
