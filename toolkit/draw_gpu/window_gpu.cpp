/*
 * Links the SDL3 back end's window interface to the toolkit's `GpuContext`: start-up wraps a new
 * context in a `GpuWindow`, and `context_of` unwraps it again.
 */
#include "toolkit/draw_gpu/window_gpu.hpp"

#include "toolkit/core/fatal.hpp"

namespace toolkit::draw_gpu {

backend::sdl3::GpuStart make_sdl3_gpu_start(GpuStartOptions options) {
  return [options = std::move(options)](
             SDL_Window* window) -> std::expected<std::unique_ptr<backend::sdl3::WindowGpu>, std::string> {
    auto started = gpu_start(window, options);
    if (!started) return std::unexpected(started.error());
    return std::make_unique<GpuWindow>(std::move(*started));
  };
}

GpuContext& context_of(backend::sdl3::WindowGpu& gpu) {
  auto* window = dynamic_cast<GpuWindow*>(&gpu);
  // The pointer form of `dynamic_cast` gives null for a foreign type instead of throwing.
  if (window == nullptr) core::fatal("Window GPU objects were not made by the toolkit's GPU start-up");
  return window->context();
}

}  // namespace toolkit::draw_gpu
