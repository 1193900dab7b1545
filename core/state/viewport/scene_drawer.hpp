#pragma once

#include <cstddef>
#include <memory>
#include <optional>

#include "core/state/viewport/texture.hpp"
#include "gfx/binding.hpp"
#include "gfx/resources.hpp"
#include "toolkit/draw/renderer/shape_buffer.hpp"

namespace core::model {
struct Model;
}
namespace toolkit::draw_gpu {
struct GpuContext;
}

// The drawing object of a 3D or UV panel's custom-draw element: before the
// window's render pass it sizes the panel's viewport from the element's box,
// makes its framebuffer, writes its frame uniforms and records its scene
// passes into the frame's encoder; in the pass it hands the framebuffer's
// colour image to the window to composite over the box. Main thread.
namespace core::state::viewport {

struct RenderState;
struct Viewport;

/// What the drawing object needs of the application state; the core state
/// implements it beside the toolkit's `AppState` (the object asks the frame's
/// application state for this interface and draws nothing without it).
class ViewportDrawHost {
 public:
  virtual ~ViewportDrawHost() = default;
  virtual RenderState& viewport_render_state() = 0;
  virtual model::Model& viewport_model() = 0;
  /// The selected tool and the theme, for the frame uniforms.
  virtual FrameUniformInputs frame_uniform_inputs() const = 0;
  /// Runs the frame's viewport update of `panel`, which refills the
  /// panel's overlay lists (an index out of range does nothing). Called by
  /// the drawing objects every frame for every panel, after the lists' view
  /// was copied in.
  virtual void update_viewport(std::size_t panel) = 0;
};

/// The drawing host behind the frame's application state, or null when the
/// state is not one (every drawing object then does nothing).
ViewportDrawHost* draw_host_of(toolkit::core::AppState* state);

/// The viewport's display size from a draw event's box (`placeholder`, in
/// device pixels): each side / `scale` x 256 logical units, rounded half
/// away from zero, saturated to 32 bits (NaN gives 0). Returns whether the
/// render size changed.
bool size_viewport_from_box(Viewport& viewport, const toolkit::draw::Shape& placeholder, float scale);

/// Refreshes the viewport's custom draw data (where the panel sits in the
/// window, and its opacity) from the draw event's box, making the uniform
/// resources on first use.
void refresh_custom_draw_data(Viewport& viewport, const toolkit::draw_gpu::GpuContext& gpu,
                              const toolkit::draw::Shape& placeholder);

/// The drawing object of panel `panel` (a texture draw event: kind 0). A
/// reference board has no picture: its scene targets are dropped and the
/// object composites nothing.
class ScenePanelDrawer final : public toolkit::draw::DrawCallback {
 public:
  explicit ScenePanelDrawer(std::size_t panel) : panel_(panel) {}

  /// Keeps the display scale of the frame and sizes the viewport from the
  /// box (as `prepare` does), before the frame's GPU preparation.
  void frame_hook(toolkit::core::AppState& state, const toolkit::draw::Shape& placeholder, float scale) override;
  /// The viewport's display size from the box (physical pixels / display
  /// scale x 256, rounded); a changed render size drops the CPU texel
  /// refresh state. Then the framebuffer, the frame uniforms and the scene
  /// passes.
  void prepare(toolkit::draw::DrawPrepareContext& ctx, const toolkit::draw::Shape& placeholder) override;
  std::unique_ptr<toolkit::draw::DrawCallback> clone_box() const override;
  /// The framebuffer's colour image, or nothing before it exists.
  void draw(toolkit::draw::DrawContext& ctx, std::uint64_t shape_index) override;

 private:
  std::size_t panel_;
  float scale_ = 1.0f;
  /// The composite bind group and the colour texture it was made for.
  std::shared_ptr<std::optional<std::pair<gfx::Texture, gfx::BindGroup>>> composite_ =
      std::make_shared<std::optional<std::pair<gfx::Texture, gfx::BindGroup>>>();
};

}  // namespace core::state::viewport
