#include "core/state/viewport/render_hooks.hpp"

namespace core::state::viewport {

void RenderHooks::prepare_gpu_resources(toolkit::draw_gpu::GpuContext& ctx, gfx::CommandEncoder& encoder) {
  viewport::prepare_gpu_resources(render_, {model_, assets_, brush_previews}, ctx, encoder);
}

void RenderHooks::release_gpu_resources() { viewport::release_gpu_resources(render_, {model_, assets_, brush_previews}); }

}  // namespace core::state::viewport
