/*
 * Joins the interface driver, which turns input and time into layers, to the renderer that draws
 * them. Updating and rendering are separate steps, so the same layers can be rendered again, also
 * on another device.
 */
#include "toolkit/draw_gpu/window_app.hpp"

#include "toolkit/core/resources/database.hpp"
#include "toolkit/core/theme.hpp"
#include "toolkit/draw_gpu/window_gpu.hpp"

namespace toolkit::draw_gpu {

WindowApp::WindowApp(core::AppState& state, core::Clock clock)
    : state_(state), driver_(state, &painter_, std::move(clock)) {
  driver_.resources().load_interface_text();
  // Needs the text resources to be present, because the source keeps a reference to them.
  atlases_ = std::make_unique<ToolkitAtlasSource>(*driver_.resources().text());
  renderer_.resources().set_atlas_source(atlases_.get());
}

WindowApp::~WindowApp() = default;

void WindowApp::input(const core::InputEvent& event, core::Platform& platform) { driver_.input(event, platform); }

void WindowApp::set_scale_and_size(core::Lu width, core::Lu height, float scale) {
  driver_.set_scale_and_size(width, height, scale);
}

bool WindowApp::is_dark_theme() const { return driver_.theme().is_dark(); }

void WindowApp::update_ui_frame(core::Platform& platform) { driver_.update_frame(platform); }

void WindowApp::render(backend::sdl3::WindowGpu& gpu) {
  GpuContext& ctx = context_of(gpu);
  const void* device = ctx.device.owner().get();
  // GPU objects belong to one device, so those of the previous one are released before drawing on
  // another. On the first call `device_` is null and there is nothing to release.
  if (device_ != nullptr && device != device_) release_gpu_resources();
  device_ = device;
  const FrameOutcome outcome = renderer_.render(ctx, FrameInput{driver_.layers(), &state_, &driver_.theme(), core_hooks_});
  // Offscreen frames end as Rendered and are not counted.
  if (outcome == FrameOutcome::Presented) ++frames_presented_;
}

void WindowApp::release_gpu_resources() {
  renderer_.release_gpu_resources(driver_.layers(), core_hooks_);
  // Forgets the device, so the next render() does not release a second time.
  device_ = nullptr;
}

}  // namespace toolkit::draw_gpu
