#pragma once

#include <shared_mutex>

namespace core::model {
struct MeshSurface;
}
namespace core::render {
struct SurfaceGpuResources;
}

// Reading a surface's GPU buffers while drawing: the surface's GPU slot is
// held for reading for as long as the draws that use its buffers are being
// recorded, so nothing replaces them in between. Main thread.
namespace core::state::viewport {

/// A surface's GPU resources under its slot's read lock, or none.
struct HeldSurfaceGpu {
  std::shared_lock<std::shared_mutex> lock;
  const render::SurfaceGpuResources* gpu = nullptr;
};

/// The surface's GPU resources under a read lock; none while the slot is
/// held for writing, empty or poisoned, or before the surface has its
/// run-time state.
HeldSurfaceGpu hold_surface_gpu(const model::MeshSurface& surface);

}  // namespace core::state::viewport
