#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "toolkit/core/layer.hpp"
#include "toolkit/draw_gpu/window_gpu.hpp"
#include "toolkit/draw_gpu/shape_renderer.hpp"
#include "toolkit/testing/display.hpp"

namespace toolkit::draw_gpu {
namespace {

// A real SDL window (under Xvfb) with a Vulkan surface; validation on, any
// message fails the test, including those reported while the device and the
// instance are destroyed.
class WindowGpu : public ::testing::Test {
 protected:
  void SetUp() override {
    QUODA_REQUIRE_DISPLAY();
    ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
    window_ = SDL_CreateWindow("renderer test", 64, 48, SDL_WINDOW_VULKAN | SDL_WINDOW_RESIZABLE);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    SDL_ShowWindow(window_);
    SDL_SyncWindow(window_);
    auto messages = messages_;
    options_.validation = true;
    options_.on_validation_message = [messages](std::string_view m) { messages->emplace_back(m); };
    options_.report = [](std::string_view) {};
  }
  // Everything that holds GPU objects goes first (the renderer and the layers
  // keep the device alive), then the context with the device and the instance,
  // and only then are the messages checked.
  ~WindowGpu() override {
    layers_.clear();
    renderer_.reset();
    gpu_.reset();
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    SDL_Quit();
    for (const std::string& m : *messages_) ADD_FAILURE() << "Vulkan validation: " << m;
  }
  std::pair<int, int> pixel_size() const {
    int w = 0;
    int h = 0;
    SDL_GetWindowSizeInPixels(window_, &w, &h);
    return {w, h};
  }

  SDL_Window* window_ = nullptr;
  GpuStartOptions options_;
  std::shared_ptr<std::vector<std::string>> messages_ = std::make_shared<std::vector<std::string>>();
  /// Starts the GPU objects the way the back end's lazy check does.
  GpuContext& start() {
    auto started = make_sdl3_gpu_start(options_)(window_);
    EXPECT_TRUE(started) << (started ? "" : started.error());
    gpu_ = std::move(*started);
    return context_of(*gpu_);
  }
  FrameOutcome frame(GpuContext& ctx) { return renderer_->render(ctx, {layers_, nullptr, nullptr, nullptr}); }

  std::unique_ptr<backend::sdl3::WindowGpu> gpu_;
  std::unique_ptr<ShapeRenderer> renderer_ = std::make_unique<ShapeRenderer>();
  std::vector<core::Layer> layers_;
};

TEST_F(WindowGpu, StartUpConfiguresTheSurfaceForThePixelSize) {
  GpuContext& ctx = start();
  const auto [w, h] = pixel_size();
  EXPECT_EQ(ctx.surface_config.width, static_cast<std::uint32_t>(w));
  EXPECT_EQ(ctx.surface_config.height, static_cast<std::uint32_t>(h));
  EXPECT_EQ(ctx.surface_config.format, gfx::TextureFormat::Bgra8Unorm);
  EXPECT_EQ(ctx.surface_config.desired_maximum_frame_latency, 1u);
  EXPECT_EQ(frame(ctx), FrameOutcome::Presented);
  // The back end resizes through its interface; zero sizes are ignored.
  gpu_->resize(0, 600);
  EXPECT_EQ(ctx.surface_config.width, static_cast<std::uint32_t>(w));
}

// The window grows while nobody reconfigures the surface: the frames that
// follow configure it again for the new size instead of staying blank.
TEST_F(WindowGpu, OutdatedSurfaceRecoversOnTheNextFrames) {
  GpuContext& ctx = start();
  ASSERT_EQ(frame(ctx), FrameOutcome::Presented);
  SDL_SetWindowSize(window_, 96, 72);
  SDL_SyncWindow(window_);
  SDL_PumpEvents();
  const auto [w, h] = pixel_size();
  ASSERT_EQ(w, 96);
  FrameOutcome last = FrameOutcome::Skipped;
  for (int i = 0; i < 4; ++i) last = frame(ctx);
  EXPECT_EQ(last, FrameOutcome::Presented);
  // A surface marked outdated is configured for the window's current size.
  ctx.surface_needs_configure = true;
  EXPECT_EQ(frame(ctx), FrameOutcome::Presented);
  EXPECT_EQ(ctx.surface_config.width, 96u);
  EXPECT_EQ(ctx.surface_config.height, 72u);
  EXPECT_FALSE(ctx.surface_needs_configure);
}

// A lost surface is made again from the window on the next frame; the device
// and everything made from it stay.
TEST_F(WindowGpu, LostSurfaceIsRemadeOnTheNextFrame) {
  GpuContext& ctx = start();
  ASSERT_EQ(frame(ctx), FrameOutcome::Presented);
  const auto old_surface = ctx.surface.object();
  const auto device = ctx.device.owner();
  ctx.surface_lost = true;
  EXPECT_EQ(frame(ctx), FrameOutcome::Presented);
  EXPECT_FALSE(ctx.surface_lost);
  EXPECT_NE(ctx.surface.object(), old_surface);
  EXPECT_EQ(ctx.device.owner(), device);
}

}  // namespace
}  // namespace toolkit::draw_gpu
