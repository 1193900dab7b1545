#pragma once

#include <cstdint>

#include "core/state/state.hpp"
#include "toolkit/core/node.hpp"

// The contents of the status bar's two popovers, rebuilt every frame while
// they are open. Main thread.
namespace ui::panels::status {

/// The smallest radius the Exact keypad accepts: an entry below it (zero, a
/// negative radius) or one that is not a number sets nothing.
inline constexpr float kMinimumExactRadius = 0.001f;

/// The Radius/Flow popover: the radius row (the radius control, Exact and
/// Reset), the flow row, and while the active tool projects a stencil the
/// Stencil section (its opacity and the three reset buttons).
toolkit::core::Node radius_flow_popover_content(const core::state::State& state);

/// The navigation popover: the title, the three summary lines of the
/// settings' navigation preset (rotate, pan, zoom) and the buttons that open
/// the settings at the Navigation and the Keymap page.
toolkit::core::Node navigation_popover_content(const core::state::State& state);

/// The navigation preset of the settings (0 Default, 1 Maya, 2 Blender); 0
/// while the settings are borrowed for writing.
std::uint8_t keymap_preset(const core::state::State& state);

}  // namespace ui::panels::status
