/*
 * Pairs a pointer to a surface's GPU resources with the read lock that guards it, tried without
 * waiting.
 */
#include "core/state/viewport/render/surface_hold.hpp"

#include "core/model/surface/runtime.hpp"

namespace core::state::viewport {

HeldSurfaceGpu hold_surface_gpu(const model::MeshSurface& surface) {
  HeldSurfaceGpu held;
  const auto* runtime = model::surface::find_surface_runtime(surface);
  if (!runtime) return held;
  std::shared_lock lock(runtime->gpu.lock, std::try_to_lock);
  // Lock ownership is tested first, so the guarded fields are read only under the lock.
  if (!lock.owns_lock() || runtime->gpu.poisoned || !runtime->gpu.resources.has_value()) return held;
  held.gpu = runtime->gpu.resources.get();
  held.lock = std::move(lock);
  return held;
}

}  // namespace core::state::viewport
