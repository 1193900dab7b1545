#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "camera/rotation.hpp"
#include "core/state/history/surface_snapshot.hpp"
#include "gizmo/gizmo/transform.hpp"
#include "mathlib/vec.hpp"

// The symmetry origin tool: moves, turns and scales the mirror frame of the
// paint surface (the frame whose origin and axes place its mirror planes),
// with a transform gizmo drawn at the frame, or by dragging a mirror plane
// across the surface. Every drag starts from the frame as it was at the
// press, so the result depends only on the pointer's total motion. Each
// gesture that drags something is one undo step (a surface snapshot taken
// at the press). Main thread.
namespace core::state::tool {

struct ToolContext;

/// Stores `transform` as the paint surface's symmetry frame. In a UV panel
/// the paint surface is the UV view's own flat surface; the frame is then
/// also written, as a 2D transform, into the active surface's UV symmetry
/// frame (the UV-plane part of `transform`: its x and y columns without w,
/// and its translation's x and y with 1), and the line "Flushing symmetry to
/// topology surface with transform: " and the transform go to standard
/// output. A paint surface apart from the active surface in a panel that
/// does not show the UV layout is a broken invariant: the program ends. Main
/// thread.
void flush_symmetry(const ToolContext& context, const mathlib::Mat4& transform);

/// How the pointer drives a gizmo drag: as it moves (`None`), slowed down by
/// `precision` (`Precision`), or with the result snapped (`Snapping`: moves
/// to multiples of `move_step`, scale changes to multiples of `scale_step`).
struct SymmetryDragModifier {
  enum class Kind : std::uint8_t { None = 0, Precision = 1, Snapping = 2 };
  Kind kind = Kind::None;
  float precision = 1.0f;
  float move_step = 0.0f;
  float scale_step = 0.0f;
};

/// What a gesture drags: a gizmo handle, a mirror plane, or nothing.
enum class SymmetryDragKind : std::uint8_t { Gizmo = 0, MirrorPlane = 1, None = 2 };

/// The gizmo's handle groups; `None` while nothing is grabbed.
enum class SymmetryGroup : std::uint8_t { Move = 0, Rotate = 1, Scale = 2, None = 255 };

/// The symmetry tool's gesture. The overlay draws `gizmo` at the paint
/// surface's frame, with `pressed` drawn as grabbed.
struct SymmetryTool {
  /// The handles with their switches and drag records.
  gizmo::gizmo::TransformGizmo gizmo = gizmo::gizmo::TransformGizmo::symmetry_origin();
  /// The handle being dragged; none while idle.
  std::optional<gizmo::gizmo::GizmoHandle> pressed;
  /// The screen ring's angle step in radians (none: free), and its angle
  /// in the running drag.
  std::optional<float> view_ring_step;
  std::optional<float> view_ring_angle;
  /// The uniform-scale knob's signed diagonal distance from the projected
  /// origin at the press.
  float uniform_start_distance = 0.0f;
  /// Whether a scale may reach zero and below.
  bool allow_negative_scale = false;
  /// The free-move disc: 0 moves in the view plane, 1 and 3 turn the frame
  /// like a trackball, 2 moves like 0.
  std::uint8_t free_mode = 0;
  camera::Quat free_rotation;
  std::optional<mathlib::Vec2> free_last_pointer;
  bool free_active = false;
  /// The frame at the press of a gizmo drag.
  std::optional<mathlib::Mat4> drag_start;
  SymmetryDragModifier modifier;
  /// The last pointer position and the one the drags follow (it moves
  /// slower under the precision modifier).
  std::optional<mathlib::Vec2> last_pointer;
  std::optional<mathlib::Vec2> virtual_pointer;
  SymmetryGroup active_group = SymmetryGroup::None;
  /// The frame at the press of any drag, the drag's kind and, for a mirror
  /// plane, its axis (0 x, 1 y, 2 z).
  std::optional<mathlib::Mat4> plane_drag_start;
  SymmetryDragKind drag_kind = SymmetryDragKind::None;
  std::uint8_t plane_axis = 0;
  /// The gesture's undo step, from the press; kept by a gesture that dragged
  /// nothing until the next press drops it.
  std::unique_ptr<history::SurfaceRecorder> recorder;
  /// The surface point under the pointer and the pointer at the press.
  std::optional<mathlib::Vec3> press_surface_point;
  std::optional<mathlib::Vec2> press_pointer;
};

/// The press: opens the undo step ("history.tool.modify_symmetry_origin"),
/// then grabs the first gizmo handle under the pointer in press order (the
/// uniform-scale knob only off the line through the projected origin across
/// its diagonal), else the mirror plane within ten pixels of the surface
/// point under the pointer, else nothing. Nothing without a paint surface.
void symmetry_press(SymmetryTool& tool, const ToolContext& context, mathlib::Vec2 pointer);

/// A drag sample: the grabbed handle or mirror plane moves the frame from
/// its press state, and the new frame is stored (`flush_symmetry`). A
/// sample whose frame is not finite changes nothing.
void symmetry_drag(SymmetryTool& tool, const ToolContext& context, mathlib::Vec2 pointer);

/// The release: after a drag, resets the gesture and returns its undo step;
/// after a press that grabbed nothing, returns none.
std::unique_ptr<history::HistoryRecorder> symmetry_release(SymmetryTool& tool);

}  // namespace core::state::tool
