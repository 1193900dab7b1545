#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "toolkit/core/layer.hpp"
#include "toolkit/draw_gpu/gpu_cell.hpp"
#include "toolkit/draw_gpu/shape_renderer.hpp"

namespace toolkit::draw_gpu {
namespace {

// A real SDL window (under Xvfb) with a Vulkan surface; validation on, any
// message fails the test.
class WindowGpu : public ::testing::Test {
 protected:
  void SetUp() override {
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
  void TearDown() override {
    cell_.reset();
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
  std::unique_ptr<GpuCell> cell_ = std::make_unique<GpuCell>();
};

TEST_F(WindowGpu, FirstUsableFrameCreatesTheContextOnce) {
  EXPECT_FALSE(ensure_gpu(*cell_, nullptr, options_));
  EXPECT_FALSE(cell_->context);
  EXPECT_TRUE(ensure_gpu(*cell_, window_, options_));
  ASSERT_TRUE(cell_->context);
  const auto [w, h] = pixel_size();
  EXPECT_EQ(cell_->context->surface_config.width, static_cast<std::uint32_t>(w));
  EXPECT_EQ(cell_->context->surface_config.height, static_cast<std::uint32_t>(h));
  EXPECT_EQ(cell_->context->surface_config.format, gfx::TextureFormat::Bgra8Unorm);
  EXPECT_FALSE(ensure_gpu(*cell_, window_, options_));
}

// The window grows while nobody reconfigures the surface: the frames that
// follow configure it again for the new size instead of staying blank.
TEST_F(WindowGpu, OutdatedSurfaceRecoversOnTheNextFrames) {
  ASSERT_TRUE(ensure_gpu(*cell_, window_, options_));
  ShapeRenderer renderer;
  std::vector<core::Layer> layers;
  ASSERT_EQ(renderer.render(*cell_->context, {layers, nullptr, nullptr, nullptr}), FrameOutcome::Presented);

  SDL_SetWindowSize(window_, 96, 72);
  SDL_SyncWindow(window_);
  SDL_PumpEvents();
  const auto [w, h] = pixel_size();
  ASSERT_EQ(w, 96);
  FrameOutcome last = FrameOutcome::Skipped;
  for (int frame = 0; frame < 4; ++frame) last = renderer.render(*cell_->context, {layers, nullptr, nullptr, nullptr});
  EXPECT_EQ(last, FrameOutcome::Presented);
  // A surface marked outdated is configured for the window's current size.
  cell_->context->surface_needs_configure = true;
  EXPECT_EQ(renderer.render(*cell_->context, {layers, nullptr, nullptr, nullptr}), FrameOutcome::Presented);
  EXPECT_EQ(cell_->context->surface_config.width, 96u);
  EXPECT_EQ(cell_->context->surface_config.height, 72u);
  EXPECT_FALSE(cell_->context->surface_needs_configure);
}

TEST_F(WindowGpu, LostSurfaceGetsANewContext) {
  ASSERT_TRUE(ensure_gpu(*cell_, window_, options_));
  const auto old_device = cell_->context->device.owner();
  cell_->context->surface_lost = true;
  EXPECT_TRUE(ensure_gpu(*cell_, window_, options_));
  ASSERT_TRUE(cell_->context);
  EXPECT_NE(cell_->context->device.owner(), old_device);
  EXPECT_FALSE(cell_->context->surface_lost);
  ShapeRenderer renderer;
  std::vector<core::Layer> layers;
  EXPECT_EQ(renderer.render(*cell_->context, {layers, nullptr, nullptr, nullptr}), FrameOutcome::Presented);
}

}  // namespace
}  // namespace toolkit::draw_gpu
