#include "toolkit/draw_gpu/gpu_cell.hpp"

#include <SDL3/SDL.h>

#include <exception>
#include <mutex>

namespace toolkit::draw_gpu {

bool ensure_gpu(GpuCell& cell, SDL_Window* window, const GpuStartOptions& options) {
  if (window == nullptr) return false;
  {
    std::shared_lock read(cell.lock, std::try_to_lock);
    if (!read.owns_lock()) return false;
    if (cell.context && !cell.context->surface_lost) return false;
  }
  int width = 0;
  int height = 0;
  int pixel_width = 0;
  int pixel_height = 0;
  SDL_GetWindowSize(window, &width, &height);
  SDL_GetWindowSizeInPixels(window, &pixel_width, &pixel_height);
  if (width <= 0 || height <= 0 || pixel_width <= 0 || pixel_height <= 0) return false;

  {
    // A lost surface belongs to a dead window handle: drop the whole context
    // (its device too) before making a new one.
    std::unique_lock write(cell.lock);
    if (cell.context && cell.context->surface_lost) cell.context.reset();
  }
  std::optional<GpuContext> created;
  try {
    auto started = gpu_start(window, options);
    if (started) created.emplace(std::move(*started));
  } catch (const std::exception&) {
    // An internal failure aborts this attempt only; the next frame retries.
  }
  if (created) {
    std::unique_lock write(cell.lock);
    cell.context.reset();
    cell.context.emplace(std::move(*created));
    cell.context->resize(static_cast<std::uint32_t>(pixel_width), static_cast<std::uint32_t>(pixel_height));
  }
  return true;
}

void resize_gpu(GpuCell& cell, std::uint32_t pixel_width, std::uint32_t pixel_height) {
  std::unique_lock write(cell.lock);
  if (cell.context) cell.context->resize(pixel_width, pixel_height);
}

}  // namespace toolkit::draw_gpu
