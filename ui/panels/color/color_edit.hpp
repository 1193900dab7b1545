#pragma once

// What every colour control shares: the colour edit state it is built from, the
// callbacks that turn it into the message to post, and where that message goes.
//
// A control is built each frame from a copy of one colour value of the core
// state and that value's change stamp (`ColorEdit::key`). While the user works
// it rewrites the colour in its copy, never the stamp, and reports each step
// through its callbacks: phase 0 when a gesture begins, 1 for every step, 2 when
// it ends. The standard callbacks make a `PropertyChange` {a boxed copy of the
// colour, the stamp, the phase}; the application stores it in the value whose
// stamp it carries, when the boxed type is that value's type (a boxed `Color`
// never lands in a `PickedColor` and the reverse). Main thread.

#include <cstdint>

#include "mathlib/color/color.hpp"
#include "mathlib/color/picked_color.hpp"
#include "toolkit/widget/property/property_binding.hpp"

namespace ui::panels::color {

using mathlib::color::Color;
using mathlib::color::PickedColor;

/// The colour edit state of a control over the colour type `C` (`PickedColor`
/// or `Color`): default, the (absent) bounds, the property's name, the change
/// stamp of the edited value (`key`) and the colour being edited (`value`).
template <class C>
using ColorEdit = toolkit::widget::PropertyBinding<C>;

/// One message callback of a colour control (null: that phase sends nothing).
template <class C>
using ColorCallback = toolkit::widget::ValueCallback<ColorEdit<C>>;

/// The begin, update and final callbacks of a colour control, in the toolkit's
/// names: `on_drag_start` (phase 0), `on_change` (1), `on_commit` (2).
template <class C>
using ColorCallbacks = toolkit::widget::ValueCallbacks<ColorEdit<C>>;

/// The paint colour's message callback of `phase`: a `PropertyChange` {the
/// edit state's `PickedColor`, its stamp, `phase`}.
ColorCallback<mathlib::color::PickedColor> picked_color_message(std::uint8_t phase);
/// The three paint colour callbacks (phases 0, 1 and 2).
ColorCallbacks<mathlib::color::PickedColor> picked_color_callbacks();
/// The plain colour's message callback of `phase`: a `PropertyChange` {the
/// edit state's `Color`, its stamp, `phase`}.
ColorCallback<mathlib::color::Color> plain_color_message(std::uint8_t phase);
/// The three plain colour callbacks (phases 0, 1 and 2).
ColorCallbacks<mathlib::color::Color> plain_color_callbacks();

/// The standard three callbacks of the colour type `C`.
template <class C>
ColorCallbacks<C> standard_color_callbacks();
template <>
inline ColorCallbacks<mathlib::color::PickedColor> standard_color_callbacks() {
  return picked_color_callbacks();
}
template <>
inline ColorCallbacks<mathlib::color::Color> standard_color_callbacks() {
  return plain_color_callbacks();
}

}  // namespace ui::panels::color
