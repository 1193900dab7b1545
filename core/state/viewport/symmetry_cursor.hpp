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
/// 4. While hovering: the gizmo's own drawing (`TransformGizmo::draw`) with
///    the pointer's view at the frame, `dragged` drawn as pressed: the
///    handle under the pointer alone is lit.
void draw_symmetry_gizmo(const gizmo::gizmo::TransformGizmo& gizmo, std::optional<gizmo::gizmo::GizmoHandle> dragged,
                         CursorContext& context);

}  // namespace core::state::viewport
