#pragma once

#include <cstdint>
#include <optional>
#include <shared_mutex>

#include "toolkit/draw_gpu/gpu_context.hpp"

struct SDL_Window;

namespace toolkit::draw_gpu {

/// The window's GPU cell: an optional `GpuContext` behind a reader-writer
/// lock. Renderers read it; only the platform start-up and the per-frame GPU
/// check write it. Shared (`std::shared_ptr`) between the window record and
/// whoever renders. Main thread.
struct GpuCell {
  std::shared_mutex lock;
  std::optional<GpuContext> context;
};

/// The per-frame GPU check: creates the GPU context the first time it runs
/// with a usable window. Does nothing (returns false) without a window, when
/// the cell's lock is busy, when a context exists, or when any of the window's
/// logical or pixel sizes is 0 (hidden or minimised). Otherwise runs
/// `gpu_start` (catching exceptions thrown inside it); a new context replaces
/// the cell's content under the write lock and is resized to the window's
/// pixel size. A context whose surface was reported lost is dropped first, so
/// the window gets a new surface. Returns true after every attempt, successful
/// or not (the caller sets its `gpu_changed` flag); a failed attempt leaves the
/// cell empty and prints nothing, so the next frame tries again. Main thread.
bool ensure_gpu(GpuCell& cell, SDL_Window* window, const GpuStartOptions& options = {});

/// The platform's resize: under the cell's write lock, reconfigures the
/// context (`GpuContext::resize`) for the pixel size when one exists. Main
/// thread.
void resize_gpu(GpuCell& cell, std::uint32_t pixel_width, std::uint32_t pixel_height);

}  // namespace toolkit::draw_gpu
