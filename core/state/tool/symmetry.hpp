#pragma once

#include "mathlib/vec.hpp"

// The symmetry origin tool: moves, turns and scales the mirror frame of the
// paint surface. Main thread.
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

}  // namespace core::state::tool
