#pragma once

#include "core/state/editor/editor_action.hpp"
#include "core/state/editor/editor_context.hpp"
#include "mathlib/vec.hpp"

// The operations on a surface's mirror symmetry: which axes mirror in 3D
// and in UV space, and where the two symmetry frames lie. Each is one
// undoable step with a scene snapshot taken before anything is checked; an
// operation that changes nothing (a surface index or axis out of range,
// nothing to centre on) drops it again. None posts a notification. Main
// thread, inside the dispatcher.
namespace core::state::editor {

/// Mirroring across the 3D frame's axis `axis` (0 X, 1 Y, 2 Z) on or off.
void set_symmetry(EditorContext& ctx, Index surface, std::uint8_t axis, bool enabled);
/// Mirroring across the UV frame's axis `axis` (0 U, 1 V) on or off.
void set_uv_symmetry(EditorContext& ctx, Index surface, std::uint8_t axis, bool enabled);

/// The 3D frame's origin back to (0, 0, 0); its axes stay.
void clear_symmetry_translation(EditorContext& ctx, Index surface);
/// The 3D frame's axes back to X, Y and Z; its origin stays.
void clear_symmetry_rotation(EditorContext& ctx, Index surface);
/// The 3D frame's origin to the mean of the mesh's vertex positions (each
/// vertex once), its axes rebuilt from their rotation
/// (`frame_from_rotation_and_origin`). A mesh without positions: nothing.
void center_symmetry_origin(EditorContext& ctx, Index surface);
/// The 3D frame's origin to the mean of the corners of the selected
/// triangles (a vertex counts once per selected corner), its axes rebuilt
/// from their rotation. No selected triangle: nothing.
void translate_symmetry_to_selection(EditorContext& ctx, Index surface);

/// The UV frame's axes rotated by `degrees` from U and V; its origin stays.
void set_uv_symmetry_rotation(EditorContext& ctx, Index surface, float degrees);
/// The UV frame's axes back to U and V (the second as (-0, 1)); its origin
/// stays.
void clear_uv_symmetry_rotation(EditorContext& ctx, Index surface);
/// The UV frame's origin back to (0, 0); its axes stay.
void clear_uv_symmetry_translation(EditorContext& ctx, Index surface);
/// The UV frame's origin to the mean UV of the selected triangles' corners.
/// No selected triangle: nothing.
void translate_uv_symmetry_to_selection(EditorContext& ctx, Index surface);

/// The frame whose axes are the rotation of `frame`'s upper 3 x 3 block,
/// taken as a quaternion (not normalised) by the usual branch on the
/// diagonal, and whose origin is `origin`. A block that is a pure rotation
/// keeps its axes; scale and shear do not survive. Pure.
mathlib::Mat4 frame_from_rotation_and_origin(const mathlib::Mat4& frame, mathlib::Vec3 origin);

}  // namespace core::state::editor
