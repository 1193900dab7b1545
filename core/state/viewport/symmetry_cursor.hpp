#pragma once

#include <cstdint>
#include <optional>

namespace gizmo::gizmo {
struct TransformGizmo;
enum class GizmoHandle : std::uint8_t;
}  // namespace gizmo::gizmo

// The symmetry-origin tool's cursor: the transform gizmo at the target
// surface's symmetry origin with the handle under the pointer highlighted,
// the highlight of the mirror plane near the pointer, and while a handle is
// dragged only the frame's three axis lines. Part of the cursor stage
// (cursors.hpp). Main thread.
namespace core::state::viewport {

struct CursorContext;
struct CursorTool;

/// The cursor of the symmetry-origin tool `tool`: during a stroke the
/// stroke's gizmo with its dragged handle, while hovering the gizmo of the
/// tool's options.
void draw_symmetry_cursor(const CursorTool& tool, CursorContext& context);

/// The cursor for `gizmo` with `dragged` the handle being dragged (none
/// while idle), the gizmo's frame being the target surface's symmetry frame
/// (its first three columns the axes, used as they are, the fourth the
/// origin):
/// 1. The mirror-plane highlight: while no handle is dragged, the target
///    surface's highlighted mirror axis becomes the axis whose plane lies
///    near the pointer (in the viewport's first tool view), 4 when none; 4
///    while a handle is dragged. This happens even when nothing can be
///    drawn.
/// 2. Nothing more while the overlay cell is in use.
/// 3. During a stroke: the three axis lines from the origin, each as long
///    as half the X arrow's outer length in pixels, 2 pixels wide, over
///    everything, in the axis colours.
/// 4. While hovering, the first handle under the pointer in the order view
///    knob and axis squares, centre and arrows, axis rings and screen ring,
///    free-move disc (each group only when switched on, each handle only
///    when enabled) is the hovered one; then the disc, the translation
///    group, the knob group and the ring group are drawn, the hovered handle
///    alone with the pointer's view, so at most one shows its highlight.
///    Rings whose axis lies nearly in the view plane (1 - |forward . axis| >
///    0.7) are left out; the screen ring is a ring facing the viewer.
void draw_symmetry_gizmo(const gizmo::gizmo::TransformGizmo& gizmo, std::optional<gizmo::gizmo::GizmoHandle> dragged,
                         CursorContext& context);

}  // namespace core::state::viewport
