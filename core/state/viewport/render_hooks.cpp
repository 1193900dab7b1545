/*
 * Forwards the window's GPU preparation and release to the viewport code, and remembers the
 * context in between so that device and queue can be lent out.
 */
#include "core/state/viewport/render_hooks.hpp"

#include <mutex>

#include "toolkit/draw_gpu/gpu_context.hpp"

namespace core::state::viewport {

void RenderHooks::prepare_gpu_resources(toolkit::draw_gpu::GpuContext& ctx, gfx::CommandEncoder& encoder) {
  context_ = &ctx;
  viewport::prepare_gpu_resources(render_, {model_, assets_, brush_previews}, ctx, encoder);
}

void RenderHooks::release_gpu_resources() {
  context_ = nullptr;
  viewport::release_gpu_resources(render_, {model_, assets_, brush_previews});
}

std::optional<GpuLease> RenderHooks::try_lock_for_writing() {
  if (!context_) return std::nullopt;
  std::unique_lock lock(lease_lock_, std::try_to_lock);
  if (!lock.owns_lock()) return std::nullopt;
  // The lock moves into the lease and stays held for as long as the lease keeps it.
  return GpuLease{&context_->device, &context_->queue, std::move(lock)};
}

}  // namespace core::state::viewport
