/*
 * Connects the navigation widget to the editor through two closures that run in opposite
 * directions. The source looks up the panel's camera in the application state and hands the widget
 * its world matrix; the factory turns a widget event into a boxed editor action. Both capture only
 * the panel index, so the lookup is repeated on each call and no reference to a camera is kept.
 * The state is only read here: a drag affects the camera only through the commands posted.
 */
#include "ui/partials/camera_gizmo.hpp"

#include <functional>
#include <memory>

#include "camera/cameras.hpp"
#include "core/state/state.hpp"
#include "ui/partials/layout_parts.hpp"

namespace ui::partials {

namespace tk = toolkit::core;
namespace editor = core::state::editor;
using camera::widget::NavigationWidgetEvent;

namespace {

constexpr int kSize = 96;

// Axis colours, red in the lowest byte.
constexpr std::uint32_t rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return r | g << 8 | b << 16; }

// The camera's world transform (camera to world) as the widget reads it.
mathlib::Mat4 world_transform(core::model::ViewportCamera3D record) {
  return camera::NavigableCamera3d(record.camera, record.origin, record.saved_projection).world_transform();
}

}  // namespace

core::model::ViewportCamera3D panel_camera_getter(const tk::AppState* state, std::size_t panel) {
  // The cast gives null both for a null `state` and for another application's state, so one test
  // covers the two.
  const auto* core_state = dynamic_cast<const core::state::State*>(state);
  if (core_state == nullptr) return {};
  const auto& panels = core_state->model.layout.panels;
  // The bounds test must stay first, since the content test indexes the vector: with 3 panels,
  // index 3 returns before `panels[3]` is touched.
  if (panel >= panels.size() || panels[panel].content != core::model::ViewportSceneContent::Scene3d) return {};
  return panels[panel].camera_3d;
}

// Each case fills only the fields its kind uses and leaves the rest at their defaults. `mode` has
// two meanings: the pointer track for Begin and End, the axis for a snap.
editor::EditorAction camera_gizmo_event_action(const NavigationWidgetEvent& event, std::size_t panel) {
  editor::CameraWidgetCommand command;
  switch (event.kind) {
    case NavigationWidgetEvent::Kind::Begin:
      command.kind = editor::CameraWidgetCommand::Kind::Begin;
      command.mode = event.track;
      break;
    case NavigationWidgetEvent::Kind::Drag:
      command.kind = editor::CameraWidgetCommand::Kind::Velocity;
      command.velocity = event.delta;
      break;
    case NavigationWidgetEvent::Kind::End:
      command.kind = editor::CameraWidgetCommand::Kind::End;
      command.mode = event.track;
      break;
    case NavigationWidgetEvent::Kind::Snap:
      command.kind = editor::CameraWidgetCommand::Kind::AxisView;
      command.mode = event.axis;
      command.flags = event.look_along_negative ? 1 : 0;
      command.option = event.orthographic ? 1 : 0;
      break;
  }
  return editor::ViewportCameraScroll{command, panel};
}

tk::Node build_camera_gizmo(std::size_t panel) {
  // The optional is always filled, because the getter falls back to the default camera when the
  // panel has no 3D scene.
  auto source = std::make_shared<const std::function<std::optional<mathlib::Mat4>(tk::AppState*)>>(
      [panel](tk::AppState* state) { return std::optional(world_transform(panel_camera_getter(state, panel))); });
  auto factory = std::make_shared<const std::function<std::unique_ptr<tk::Message>(const NavigationWidgetEvent&)>>(
      [panel](const NavigationWidgetEvent& event) {
        return editor::box_editor_action(camera_gizmo_event_action(event, panel));
      });
  camera::widget::NavigationWidgetStyle style;
  // Each component must stay within 0 to 255 or it spills into the next byte: rgb(190, 70, 70)
  // packs to 0x4646BE.
  style.axis_colors = {rgb(190, 70, 70), rgb(85, 150, 80), rgb(75, 100, 190)};
  style.line_width = 2 * tk::kLuPixel;
  style.handle_radius = 8 * tk::kLuPixel;
  // An axis click also shows the view orthographic until the next rotation.
  style.orthographic_on_snap = true;
  // The last argument is the default camera's matrix, the same pose the source gives for a panel
  // without a 3D scene.
  return fixed_size(tk::Node::of<camera::widget::NavigationWidget>(std::move(source), std::move(factory), style,
                                                                    world_transform({})),
                    kSize, kSize)
      .with_id("camera_gizmo");
}

}  // namespace ui::partials
