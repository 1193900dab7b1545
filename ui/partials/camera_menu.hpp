#pragma once

#include <cstddef>
#include <cstdint>

#include "core/state/state.hpp"
#include "toolkit/core/node.hpp"

// The camera projection menu of a 3D panel, the content of its camera
// button's popover. Main thread.
namespace ui::partials {

/// The menu's value of panel `panel`'s projection: 1 perspective, 0
/// orthographic; 1 past the last panel.
std::uint8_t projection_value(const core::state::State& state, std::size_t panel);

/// "Camera Projection" beside the choice of Perspective (1) and Orthographic
/// (0), the current one highlighted; a choice posts `SetPanelProjection` for
/// `panel` and leaves the popover open.
toolkit::core::Node camera_projection_menu(std::size_t panel, const core::state::State& state);

}  // namespace ui::partials
