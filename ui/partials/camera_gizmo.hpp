#pragma once

#include <cstddef>

#include "camera/widget/navigation_widget.hpp"
#include "core/model/layout.hpp"
#include "core/state/editor/editor_action.hpp"
#include "toolkit/core/node.hpp"

// The camera navigation control of a 3D panel: the camera framework's
// navigation widget showing the panel's camera, its events posted as the
// editor's camera widget commands for the panel. Main thread.
namespace ui::partials {

/// The camera the control of panel `panel` shows: the panel's 3D camera when
/// `state` is the core state and the panel shows the 3D scene, else the
/// default camera (at (0, 0, 5) looking along -Z, +Y up).
core::model::ViewportCamera3D panel_camera_getter(const toolkit::core::AppState* state, std::size_t panel);

/// The editor action of a control event of panel `panel`: drags begin and
/// end with their pointer track, move by the pointer's movement since the
/// previous sample, and an axis click asks for the view along the axis.
core::state::editor::EditorAction camera_gizmo_event_action(const camera::widget::NavigationWidgetEvent& event,
                                                            std::size_t panel);

/// The control of panel `panel`: 96 x 96 logical pixels, id "camera_gizmo".
toolkit::core::Node build_camera_gizmo(std::size_t panel);

}  // namespace ui::partials
