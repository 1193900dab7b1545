// The camera navigation widget's commands on a 3D panel's camera controller:
// a drag of the widget orbits the camera about its origin, an axis click
// travels to the view along that axis.

#include <chrono>
#include <cmath>
#include <variant>

#include "camera/navigation_style.hpp"
#include "camera/rotation.hpp"
#include "core/state/state.hpp"
#include "core/state/viewport/camera_scene.hpp"

namespace core::state {

namespace {

using camera::controller::CameraController;
using Command = editor::CameraWidgetCommand;
using mathlib::Vec3;

// Ends what the controller runs before the widget takes over: a drag stops
// (its style goes), an inertia or travel simply ends; from idle the renderer
// hears that navigation starts.
void take_over(CameraController& controller, camera::CameraScene& scene) {
  if (controller.is_idle()) scene.set_navigation(camera::NavigationKind::Started);
  controller.state = camera::controller::Idle{};
}

// The camera-to-world transform looking along `d` (unit) at `target` from
// `distance` away; world +Y is up unless the view runs (nearly) along it,
// then -Z is.
mathlib::Mat4 view_along(Vec3 d, Vec3 target, float distance) {
  const Vec3 up = std::fabs(d.y) > 0.99f ? Vec3{0, 0, -1} : Vec3{0, 1, 0};
  const Vec3 z = -d;
  const Vec3 x = mathlib::normalize_or_zero(mathlib::cross(up, z));
  const Vec3 y = mathlib::cross(z, x);
  return camera::transform_from(x, y, z, target - d * distance);
}

float aspect_of(camera::ViewportSize size) {
  if (size.width == 0 || size.height == 0) return 1.0f;
  return static_cast<float>(size.width) / static_cast<float>(size.height);
}

}  // namespace

void State::apply_camera_widget_command(std::size_t panel, const Command& command) {
  auto& panels = model.layout.panels;
  if (panel >= panels.size() || panel >= render.viewports.size()) return;
  if (panels[panel].content != core::model::ViewportSceneContent::Scene3d) return;
  viewport::PanelCameraScene scene(panels[panel], render.viewports[panel], model);
  CameraController& controller = viewport::panel_runtime(panels[panel]).controller;
  auto* widget = std::get_if<camera::controller::WidgetDrag>(&controller.state);
  switch (command.kind) {
    case Command::Kind::Begin:
      if (widget != nullptr) break;
      take_over(controller, scene);
      controller.state = camera::controller::WidgetDrag{command.mode};
      break;
    case Command::Kind::Velocity: {
      const mathlib::Vec2 v = command.velocity;
      if (widget == nullptr || !std::isfinite(v.x) || !std::isfinite(v.y) || (v.x == 0.0f && v.y == 0.0f)) break;
      camera::DragStep step;
      step.rotation_speed = controller.rotation_speed;
      step.zoom_speed = controller.zoom_speed;
      step.delta = v;
      camera::make_navigation_style(controller.turntable)->drag(scene, camera::NavigationMode::Rotate, step);
      scene.notify_camera_changed();
      break;
    }
    case Command::Kind::End:
      if (widget == nullptr || widget->track != command.mode) break;
      scene.set_navigation(camera::NavigationKind::Ended);
      controller.state = camera::controller::Idle{};
      break;
    case Command::Kind::AxisView: {
      if (command.mode > 2) break;
      Vec3 d{0, 0, 0};
      d[command.mode] = (command.flags & 1) ? -1.0f : 1.0f;
      camera::NavigableCamera& camera = scene.camera();
      const Vec3 origin = camera.origin();
      const float distance = std::max(mathlib::length(origin - camera.position()), 1e-4f);
      if (command.option & 1) camera.enter_temporary_orthographic(origin, aspect_of(scene.viewport_size()));
      take_over(controller, scene);
      controller.state = camera::controller::Travel{camera::controller::Duration{0}, camera.world_transform(),
                                                    view_along(d, origin, distance), origin, origin};
      break;
    }
  }
  viewport::copy_render_camera(panels[panel], render.viewports[panel]);
}

}  // namespace core::state
