#pragma once

#include "toolkit/backend/sdl3/app.hpp"
#include "toolkit/backend/sdl3/sdl3_platform.hpp"
#include "toolkit/draw_gpu/gpu_context.hpp"

namespace toolkit::draw_gpu {

/// The window's GPU objects as the SDL3 back end keeps them in its GPU cell:
/// a `GpuContext` behind the back end's `WindowGpu` interface. Main thread.
class GpuWindow final : public backend::sdl3::WindowGpu {
 public:
  explicit GpuWindow(GpuContext context) : context_(std::move(context)) {}
  /// `GpuContext::resize`.
  void resize(std::uint32_t width, std::uint32_t height) override { context_.resize(width, height); }
  GpuContext& context() { return context_; }

 private:
  GpuContext context_;
};

/// The back end's GPU start-up (`Sdl3Platform::gpu_start`): runs `gpu_start`
/// for the window with `options` and wraps the context in a `GpuWindow`.
/// Errors: the texts of `gpu_start`. Main thread.
backend::sdl3::GpuStart make_sdl3_gpu_start(GpuStartOptions options = {});

/// The context inside the back end's GPU objects (`App::render`'s argument);
/// ends the program when they were not made by `make_sdl3_gpu_start`.
GpuContext& context_of(backend::sdl3::WindowGpu& gpu);

}  // namespace toolkit::draw_gpu
