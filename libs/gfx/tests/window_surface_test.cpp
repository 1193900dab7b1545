/*
 * Drives a Surface through a window's life: configure, acquire, clear, present, resize and
 * configure again. The fixture owns the SDL window and the surface made on it, and the tests share
 * its helpers for the configuration and for one whole frame. A surface has to be configured before
 * a frame is acquired, and again after the window changes size.
 */
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "gfx/gfx.hpp"
#include "gfx/sdl_surface.hpp"
#include "gpu_fixture.hpp"
#include "support/testing/prerequisite.hpp"

namespace gfx {
namespace {

// An SDL window with a Vulkan surface on the fixture's instance.
class WindowSurface : public testing::GpuTest {
 protected:
  // The base SetUp has to run before the surface is made, because the surface is created on
  // instance_. Either display variable is enough to go on.
  void SetUp() override {
    QUODA_REQUIRE_PREREQUISITE(std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"), "needs a display (xvfb-run)");
    ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
    window_ = SDL_CreateWindow("gfx surface test", 64, 48, SDL_WINDOW_VULKAN);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    testing::GpuTest::SetUp();
    auto surface = create_surface_from_sdl_window(instance_, window_);
    ASSERT_TRUE(surface) << surface.error().message;
    surface_ = *surface;
  }

  // Reverse order of SetUp: the surface goes while the instance and the window still exist.
  // GoogleTest calls TearDown even after a fatal failure in SetUp, so window_ may still be null
  // here.
  void TearDown() override {
    surface_ = {};
    testing::GpuTest::TearDown();
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
  }

  SurfaceConfiguration config_for_window() const {
    int width = 0;
    int height = 0;
    // Asks for pixels, not window units, since the two differ on a scaled display.
    SDL_GetWindowSizeInPixels(window_, &width, &height);
    SurfaceConfiguration config;
    config.format = TextureFormat::Bgra8Unorm;
    config.width = static_cast<std::uint32_t>(width);
    config.height = static_cast<std::uint32_t>(height);
    return config;
  }

  // Acquires, clears and presents one frame; returns the frame's size.
  Extent3d present_frame() {
    auto frame = surface_.get_current_texture();
    // ASSERT_TRUE needs a function returning void, so the failure is recorded here and the
    // function returns by hand. The empty result is 1 x 1 x 1, which also fails the caller's size
    // comparison.
    EXPECT_TRUE(frame) << frame.error().message;
    if (!frame) return {};
    auto view = frame->texture().create_view();
    auto encoder = device_.create_command_encoder();
    EXPECT_TRUE(view && encoder);
    // The pass draws nothing: LoadOp::Clear alone fills the view with grey, and StoreOp::Store
    // keeps it.
    encoder->begin_render_pass({"test::clear", {{*view, std::nullopt, LoadOp::Clear, StoreOp::Store, {0.5, 0.5, 0.5, 1}}},
                                std::nullopt})
        .end();
    EXPECT_TRUE(queue_.submit(encoder->finish()));
    Extent3d size = frame->texture().size();
    auto presented = frame->present();
    EXPECT_TRUE(presented) << presented.error().message;
    return size;
  }

  SDL_Window* window_ = nullptr;
  Surface surface_;
};

TEST_F(WindowSurface, PresentsFramesAndFollowsTheWindowSize) {
  auto capabilities = surface_.get_capabilities(adapter_);
  ASSERT_TRUE(capabilities) << capabilities.error().message;
  const auto& formats = capabilities->formats;
  ASSERT_NE(std::find(formats.begin(), formats.end(), TextureFormat::Bgra8Unorm), formats.end());
  const auto& modes = capabilities->present_modes;
  ASSERT_NE(std::find(modes.begin(), modes.end(), PresentMode::Fifo), modes.end());

  ASSERT_TRUE(surface_.configure(device_, config_for_window()));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(present_frame(), (Extent3d{64, 48, 1})) << "frame " << i;

  // A frame dropped without present is presented by its destructor.
  { auto dropped = surface_.get_current_texture(); ASSERT_TRUE(dropped); }

  SDL_SetWindowSize(window_, 96, 80);
  // A resize request may be carried out later by the window system. Without this wait the
  // configuration below could still read 64 x 48.
  SDL_SyncWindow(window_);
  ASSERT_TRUE(surface_.configure(device_, config_for_window()));
  EXPECT_EQ(present_frame(), (Extent3d{96, 80, 1}));
  ASSERT_TRUE(device_.poll(true));
}

TEST_F(WindowSurface, RefusesUseBeforeConfigureAndUnofferedFormats) {
  auto early = surface_.get_current_texture();
  ASSERT_FALSE(early);
  EXPECT_EQ(early.error().kind, ErrorKind::InvalidValue);

  SurfaceConfiguration config = config_for_window();
  // The format is the only field changed from the configuration that the other test presents with,
  // so the refusal can be put down to it.
  config.format = TextureFormat::Rgba32Float;
  auto configured = surface_.configure(device_, config);
  ASSERT_FALSE(configured);
  EXPECT_EQ(configured.error().kind, ErrorKind::InvalidValue);
  EXPECT_EQ(configured.error().message, "Surface does not offer the format rgba32float");
}

}  // namespace
}  // namespace gfx
