#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/state/state.hpp"
#include "toolkit/core/node.hpp"
#include "toolkit/widget/property/property_binding.hpp"

// The button groups of the tools that act on a surface's triangles and its
// symmetry: visibility, the mirror symmetry's origin and orientation, the UV
// symmetry's origin, orientation and axis switches. None edits a tool
// option: every button posts one editor action for the surface it was built
// for. Main thread.
namespace ui::panels::tool {

/// The section "Visibility": a grid of two columns of "Show All", "Hide All",
/// "Hide Unselected" and "Invert", posting `SetAllTriangleVisibility` (true,
/// false), `HideUnselectedTriangles` (the action of that button) and
/// `InvertTriangleVisibility` for `surface`.
toolkit::core::Node visibility_section(std::size_t surface);

/// A column of a label of `text` over a separator.
toolkit::core::Node symmetry_subheading(std::string_view text);

/// The mirror symmetry's "Origin" ("Center on Mesh", "Center on Scene",
/// "Center on Selection") and "Orientation" ("Reset Rotation") buttons of
/// `surface`.
toolkit::core::Node symmetry_origin_section(std::size_t surface);

/// The UV symmetry's "Origin" ("Center on Selection", "Clear Translation")
/// and "Orientation" ("Clear Rotation") buttons of `surface`, then `extra`
/// when given.
toolkit::core::Node uv_symmetry_origin_section(std::size_t surface, std::optional<toolkit::core::Node> extra);

/// The switch of UV symmetry axis `axis` (0 "X", 1 "Y") of `surface`: a
/// button with the axis letter as id and label posting `SetUvSymmetry` with
/// the opposite of the axis's state, framed in the axis colour while on;
/// none past the last surface.
std::optional<toolkit::core::Node> uv_symmetry_axis_button(const core::state::State& state, std::size_t surface,
                                                           std::uint8_t axis);

/// The commit callback of the UV Rotation field: `SetUvSymmetryRotation`
/// with the field's value (degrees) for `surface`.
toolkit::widget::ValueCallback<toolkit::widget::PropertyBinding<float>> set_uv_rotation_message(std::size_t surface);

}  // namespace ui::panels::tool
