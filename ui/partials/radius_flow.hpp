#pragma once

#include "core/state/state.hpp"
#include "toolkit/core/node.hpp"

// The brush radius and flow controls of the shortcut panel and the status
// bar's popover. They store nothing themselves: grabbing one starts the
// core's tweak of the radius or the flow at the active viewport's centre,
// moving it feeds the tweak, letting go ends it. Main thread.
namespace ui::partials {

/// The radius field "radius_property_control": it shows the radius of the
/// kind of panel the pointer last worked in (r0); a drag posts
/// `BeginModalAtCenter` (radius), `TweakDrag` with (value − r0) × 50 for
/// every step and `EndTweak` at the release. Bounds −500 to 500, no keypad;
/// `vertical` drags upwards.
toolkit::core::Node build_radius_property_control(const core::state::State& state, bool vertical);

/// The flow slider "flow_property_control" over 0 to 1 showing `flow` (f0):
/// `BeginModalAtCenter` (flow), `TweakDrag` with (value − f0) × 200 per step,
/// `EndTweak`; a tap posts only the first and the last.
toolkit::core::Node build_flow_property_control(float flow, bool vertical);

/// The radius the radius control shows: the slot of the panel kind the
/// pointer last worked in.
float shown_radius(const core::state::State& state);

}  // namespace ui::partials
