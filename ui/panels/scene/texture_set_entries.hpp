#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "core/state/state.hpp"
#include "toolkit/core/node.hpp"

// The texture set entries of the scene inspector's Texture Sets tab. Main
// thread.
namespace ui::panels::scene {

/// The entry of texture set `set` in a list-entry box: its name (first line)
/// with a menu (Rename, Delete), "Display Mode" (Solid, Transparent), for a
/// transparent set "Interpolation Mode" (Nearest, Linear), "Reference
/// Resolution" (the resolution field, up to 65536) and "Padding" (a whole
/// number 0 to 10 posted once, when the drag or the keypad entry ends). Each
/// control posts its editor action for the set. The set the active surface
/// uses is outlined. None past the last set.
std::optional<toolkit::core::Node> texture_set_entry(const core::state::State& state, std::size_t set);

/// The entries of every texture set, the first set's first.
std::vector<toolkit::core::Node> texture_set_entries(const core::state::State& state);

}  // namespace ui::panels::scene
