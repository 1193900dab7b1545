#pragma once

#include <cstdint>
#include <memory>

#include "toolkit/backend/sdl3/app.hpp"
#include "toolkit/core/application.hpp"
#include "toolkit/draw/layer_painter.hpp"
#include "toolkit/draw_gpu/shape_renderer.hpp"
#include "toolkit/draw_gpu/toolkit_atlas_source.hpp"

namespace toolkit::draw_gpu {

/// The toolkit's half of an application window behind the SDL3 back end: the
/// frame driver (`core::Application`) over the application's state, with the
/// interface font and atlases in its resource database, the layer painter, and the
/// renderer that draws every layer into the window each frame. The application
/// derives from it, pushes its layers and answers the slots that are its own
/// (close requests, files to open, whether it may quit). Main thread.
class WindowApp : public backend::sdl3::App {
 public:
  /// A window application over `state` (borrowed; must outlive it). Loads the
  /// interface font; `clock` defaults to the steady clock.
  explicit WindowApp(core::AppState& state, core::Clock clock = {});
  ~WindowApp() override;

  void input(const core::InputEvent& event, core::Platform& platform) override;
  void set_scale_and_size(core::Lu width, core::Lu height, float scale) override;
  /// Whether the theme in force has a dark window background.
  bool is_dark_theme() const override;
  void update_ui_frame(core::Platform& platform) override;
  /// Draws the last frame's layers into the window with the toolkit's renderer
  /// (`ShapeRenderer::render`), cleared to the theme's window background. A context
  /// on another device than the last frame's (the platform made a new one) first
  /// drops every GPU object made on the old device. Ends the program when `gpu`
  /// was not made by the toolkit's GPU start-up (`make_sdl3_gpu_start`).
  void render(backend::sdl3::WindowGpu& gpu) override;
  /// Drops every GPU object of the renderer, the toolkit's resources and the
  /// layers; the next `render` makes them again. Call before the GPU context goes.
  void release_gpu_resources();

  /// The frame driver: layers, message queue, interaction state, resources.
  core::Application& driver() { return driver_; }
  const core::Application& driver() const { return driver_; }
  ShapeRenderer& renderer() { return renderer_; }
  /// The core's GPU work of every rendered frame (borrowed; null: none).
  void set_core_hooks(CoreGpuHooks* hooks) { core_hooks_ = hooks; }
  /// Frames drawn into the window and presented so far.
  std::uint64_t frames_presented() const { return frames_presented_; }

 private:
  core::AppState& state_;
  draw::ShapeLayerPainter painter_;
  core::Application driver_;
  std::unique_ptr<ToolkitAtlasSource> atlases_;
  ShapeRenderer renderer_;
  CoreGpuHooks* core_hooks_ = nullptr;
  const void* device_ = nullptr;  ///< identity of the device the GPU objects live on
  std::uint64_t frames_presented_ = 0;
};

}  // namespace toolkit::draw_gpu
