#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "camera/camera_scene.hpp"
#include "camera/cameras.hpp"
#include "camera/controller/controller.hpp"
#include "core/model/layout.hpp"

namespace core::model {
struct Model;

/// A panel's run-time parts beside its stored fields: its camera controller
/// and the content kinds its camera was already framed on.
struct PanelRuntime {
  camera::controller::CameraController controller;
  std::vector<ViewportSceneContent> framed;
};
}  // namespace core::model

// The core's side of the camera navigation: every panel lends its camera
// controller a `PanelCameraScene` built for one call from the panel, its
// runtime viewport and the document's surfaces; after every controller call
// the panel's camera is copied into the viewport as the camera the renderer
// and the tools read. Main thread.
namespace core::state::viewport {

struct Viewport;

/// The process-wide fast-navigation switch (the performance setting "use
/// fast viewport navigation"): while on, navigation draws the g-buffer's
/// low-resolution material textures and the CPU texels come back when it
/// ends. Any thread.
void set_fast_viewport_navigation(bool on);
bool fast_viewport_navigation();

/// The panel's run-time parts, made (default controller, nothing framed)
/// when absent.
model::PanelRuntime& panel_runtime(model::Panel& panel);

/// The scene of one panel for one controller call. The camera it lends is
/// the one the panel's content chooses: `camera_3d`, `camera_2d` (UV) or
/// `camera_reference_board`. Borrows everything; must not outlive it.
class PanelCameraScene final : public camera::CameraScene {
 public:
  PanelCameraScene(model::Panel& panel, Viewport& viewport, const model::Model& model,
                   std::optional<camera::PointerTrackTable> tracks = std::nullopt);

  camera::NavigableCamera& camera() override;
  /// The viewport's logical size (pixels before the viewport-scale
  /// reduction).
  camera::ViewportSize viewport_size() const override;
  std::optional<camera::PointerTrackTable> pointer_tracks() const override { return tracks_; }
  /// The nearest hit of the ray under (x, y) with the visible surfaces'
  /// hierarchies; the first surface wins ties.
  std::optional<camera::Vec3> pick(float x, float y) override;
  /// The union of the root boxes of the visible surfaces' hierarchies.
  std::optional<camera::Bounds> scene_bounds() const override;
  /// With fast navigation off: every kind installs a full-size CPU texel
  /// refresh. With it on: a start removes the refresh (the material textures
  /// draw), a camera change refreshes only a present one, an end installs a
  /// full-size one.
  void set_navigation(camera::NavigationKind kind) override;

 private:
  Viewport& viewport_;
  const model::Model& model_;
  std::optional<camera::PointerTrackTable> tracks_;
  std::optional<camera::NavigableCamera3d> camera_3d_;
  std::optional<camera::NavigableCamera2d> camera_2d_;
};

/// Copies the panel's camera into the viewport's render camera.
void copy_render_camera(const model::Panel& panel, Viewport& viewport);

/// The per-frame camera step of one panel: the controller's tick by
/// `time_step`, the depth range, the render camera. True when anything
/// changed.
bool tick_panel_camera(model::Panel& panel, Viewport& viewport, const model::Model& model,
                       std::optional<camera::PointerTrackTable> tracks,
                       camera::controller::Duration time_step);

/// Before an interaction of panel `interacting` (none: no panel in
/// particular): its inertia ends at once (a full refresh, state idle); then
/// every panel paired with a viewport gets its depth range updated and its
/// render camera copied. Per pair, whether the depth range changed.
std::vector<bool> camera_interaction_hook(model::Model& model, std::vector<Viewport>& viewports,
                                          std::optional<std::size_t> interacting);

}  // namespace core::state::viewport
