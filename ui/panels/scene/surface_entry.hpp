#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "core/state/state.hpp"
#include "toolkit/core/node.hpp"

// One mesh surface's entry in the scene inspector's Surfaces tab. Main thread.
namespace ui::panels::scene {

/// The element id of the entry of the surface with serial `serial`
/// ("surface_entry_" and the number): it follows the surface, not its place
/// or its address, so the entry's element state stays with its surface when
/// the list grows or shrinks.
std::string surface_entry_id(std::uint64_t serial);

/// The entry of surface `surface`: a button selecting it (`SelectSurface`)
/// holding a header (its name, or "Surface <index>" for an empty one, cut at
/// the first line break; Mute and Solo, highlighted when set; a menu with
/// Delete, Rename and Assign Texture Set) over a box of its details (triangle
/// count, texture set "None" / "Invalid" / its name, the symmetry row, the
/// normal map's size with its import and clear buttons). The active
/// surface's entry carries the selection highlight, a hidden one the hidden
/// background. None past the last surface.
std::optional<toolkit::core::Node> build_surface_entry(const core::state::State& state, std::size_t surface);

}  // namespace ui::panels::scene
