/*
 * Creates a surface's derived state on demand and decides from the solo and mute flags which
 * surfaces count as shown. Writing functions call surface_runtime, which allocates; the const
 * queries just look, and read an absent state as not shown.
 */
#include "core/model/surface/runtime.hpp"

#include <memory>
#include <mutex>

namespace core::model::surface {

SurfaceRuntime& surface_runtime(MeshSurface& surface) {
  if (!surface.runtime.has_value()) surface.runtime.set(std::make_unique<SurfaceRuntime>());
  return *surface.runtime.get();
}

const SurfaceRuntime* find_surface_runtime(const MeshSurface& surface) { return surface.runtime.get(); }

MeshSurface make_surface(TriangleMesh mesh) {
  MeshSurface surface = MeshSurface::make(std::move(mesh));
  surface_runtime(surface).effective_visibility = true;
  return surface;
}

bool is_effectively_visible(const MeshSurface& surface) {
  const SurfaceRuntime* runtime = find_surface_runtime(surface);
  return runtime != nullptr && runtime->effective_visibility;
}

void resolve_effective_visibility(SurfaceContainer& surfaces) {
  bool any_solo = false;
  // Needs its own pass first, since a solo on the last surface hides those before it. A surface
  // both soloed and muted still sets the flag, so it can hide the whole list, itself included.
  for (const MeshSurface& s : surfaces.surfaces) any_solo = any_solo || s.visibility_solo;
  for (MeshSurface& s : surfaces.surfaces) {
    surface_runtime(s).effective_visibility = any_solo ? s.visibility_solo && !s.visibility_mute : !s.visibility_mute;
  }
}

void invalidate_gpu(MeshSurface& surface) {
  if (SurfaceRuntime* runtime = surface.runtime.get()) {
    std::unique_lock lock(runtime->gpu.lock);
    if (!runtime->gpu.poisoned) {
      runtime->gpu.resources.reset();
      runtime->gpu.refused = false;
    }
  }
  if (surface.normal_map) surface.normal_map->gpu.reset();
}

}  // namespace core::model::surface
