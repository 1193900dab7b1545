#pragma once

#include <cstddef>

#include "core/state/state.hpp"
#include "toolkit/core/node.hpp"

// The mirror symmetry axis toggles of a surface, shared by the symmetry
// tool's settings and the scene inspector's surface entries. Main thread.
namespace ui::partials {

/// The row "symm_row" of the toggles "X", "Y", "Z" of surface `surface`
/// (empty when there is no such surface): each stretches horizontally and
/// posts `SetSymmetry` {surface, axis, the opposite of the axis's state};
/// an enabled axis is framed in its colour (X red, Y green, Z blue).
toolkit::core::Node build_symmetry_row(const core::state::State& state, std::size_t surface);

}  // namespace ui::partials
