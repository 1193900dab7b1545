#pragma once

#include "core/state/state.hpp"
#include "core/state/tool/tool_options.hpp"
#include "mathlib/vec.hpp"
#include "toolkit/core/node.hpp"

// The settings of the tools that work on a surface's triangles and its
// symmetry (triangle selection, partial visibility, symmetry origin): their
// element and operation choices, and the buttons of the active surface.
// Built under the selected tool's read lock by the tool settings inspector.
// Main thread.
namespace ui::panels::tool {

/// The selection tool's panel "selection_tool_settings": Operation and
/// Element; with an active surface the "Selection" buttons (Select All,
/// Clear Selection, Invert Selection) and the visibility section for it.
toolkit::core::Node selection_settings(const core::state::State& state,
                                       const core::state::tool::SelectionOptions& options);

/// The partial visibility tool's panel "partial_visibility_settings":
/// Element; with an active surface the visibility section for it.
toolkit::core::Node partial_visibility_settings(const core::state::State& state,
                                                const core::state::tool::PartialVisibilityOptions& options);

/// The symmetry tool's panel: "No active surface" without one; otherwise
/// "symmetry_settings_inspector", the surface's mirror symmetry (axis row,
/// its origin buttons while an axis is on) and its UV symmetry (axis
/// switches, its origin buttons and the UV Rotation field while a UV axis
/// is on).
toolkit::core::Node symmetry_settings(const core::state::State& state);

/// The UV symmetry's rotation in degrees: the angle of the first column of
/// `uv_local_space` from the U axis.
float uv_rotation_degrees(const mathlib::Mat3& uv_local_space);

}  // namespace ui::panels::tool
