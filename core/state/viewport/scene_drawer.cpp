#include "core/state/viewport/scene_drawer.hpp"

#include <cmath>

#include "core/model/model.hpp"
#include "core/state/viewport/gpu_resources.hpp"
#include "core/state/viewport/render/frame_passes.hpp"
#include "core/state/viewport/viewport.hpp"
#include "gfx/device.hpp"
#include "toolkit/draw_gpu/shape_renderer.hpp"

namespace core::state::viewport {

namespace {

ViewportDrawHost* host_of(toolkit::core::AppState* state) { return dynamic_cast<ViewportDrawHost*>(state); }

void resize_viewport(Viewport& viewport, const toolkit::draw::Shape& placeholder, float scale) {
  auto logical = [&](std::int16_t physical) {
    return static_cast<std::int32_t>(std::lround(static_cast<double>(physical) / scale * 256.0));
  };
  if (viewport.set_display_size(logical(placeholder.w), logical(placeholder.h), scale))
    viewport.release_gbuffer_refresh();
}

}  // namespace

void ScenePanelDrawer::frame_hook(toolkit::core::AppState& state, const toolkit::draw::Shape& placeholder,
                                  float scale) {
  scale_ = scale > 0.0f ? scale : 1.0f;
  // Sized before the frame's GPU preparation, so the g-buffer targets made
  // there already have the panel's new render size.
  ViewportDrawHost* host = host_of(&state);
  if (!host) return;
  RenderState& render = host->viewport_render_state();
  if (panel_ < render.viewports.size()) resize_viewport(render.viewports[panel_], placeholder, scale_);
}

void ScenePanelDrawer::prepare(toolkit::draw::DrawPrepareContext& ctx, const toolkit::draw::Shape& placeholder) {
  ViewportDrawHost* host = host_of(ctx.state);
  if (!host || !ctx.gpu || !ctx.encoder) return;
  RenderState& render = host->viewport_render_state();
  model::Model& model = host->viewport_model();
  if (panel_ >= render.viewports.size() || panel_ >= model.layout.panels.size()) return;
  Viewport& viewport = render.viewports[panel_];
  resize_viewport(viewport, placeholder, scale_);
  {
    auto framebuffer = viewport.framebuffer.borrow_mut();
    if (!ensure_framebuffer(*framebuffer, ctx.gpu->device, viewport.render_size)) return;
  }
  update_viewport_texture_uniforms(viewport, model.layout.panels[panel_], host->frame_uniform_inputs(),
                                   ctx.gpu->device, ctx.gpu->queue);
  render_viewport_scene(render, model, ctx.gpu->device, ctx.gpu->queue, *ctx.encoder, panel_);

  // The composite group follows the framebuffer's colour texture.
  auto framebuffer = viewport.framebuffer.borrow();
  const gfx::Texture& color = (*framebuffer)->color;
  if (*composite_ && (*composite_)->first.object() == color.object()) return;
  composite_->reset();
  const gfx::Device& device = ctx.gpu->device;
  auto layout = device.create_bind_group_layout(
      {"state::viewport::framebuffer::composite_layout",
       {{0, gfx::ShaderStage::Fragment,
         gfx::TextureBindingLayout{gfx::TextureSampleType::Float, gfx::TextureViewDimension::D2, false}},
        {1, gfx::ShaderStage::Fragment, gfx::SamplerBindingLayout{gfx::SamplerBindingType::Filtering}}}});
  auto sampler = device.create_sampler(gfx::SamplerDescriptor::clamped_linear("state::viewport::framebuffer::sampler"));
  if (!layout || !sampler) return;
  auto group = device.create_bind_group(
      {"state::viewport::framebuffer::composite", *layout, {{0, (*framebuffer)->color_view}, {1, *sampler}}});
  if (group) *composite_ = std::make_pair(color, *group);
}

std::unique_ptr<toolkit::draw::DrawCallback> ScenePanelDrawer::clone_box() const {
  return std::make_unique<ScenePanelDrawer>(*this);
}

void ScenePanelDrawer::draw(toolkit::draw::DrawContext& ctx, std::uint64_t) {
  if (*composite_) ctx.texture = (*composite_)->second;
}

}  // namespace core::state::viewport
