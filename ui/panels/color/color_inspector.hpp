#pragma once

// The colour inspector: the section where the paint colours of the editable
// domains are seen and changed; the top of the inspector's Tool tab and the
// content of the compact tool strip's colour popover.

#include <string_view>

#include "core/model/domain.hpp"
#include "toolkit/core/node.hpp"
#include "ui/panels/color/channel_slider.hpp"
#include "ui/panels/color/color_edit.hpp"

namespace core::state {
class State;
}

namespace ui::panels::color {

/// The property key of the paint colour controls: "paint_color.primary".
std::string_view paint_color_primary_key();

/// The section for the domains whose edit switch is on (the mask first, then
/// the custom domains in order): none, the note "No Editable Domains"; exactly
/// one of a colour format, the full picker (the chart of the chart setting, the
/// chart menu button, the primary-over-secondary preview that swaps them, the
/// slider rows of the slider setting and, when switched on, the hex field);
/// one of a channel format, or several, one `domain_color_row` each. Every
/// control edits the domain's primary paint colour, read now, and posts
/// `PropertyChange`s carrying its change stamp; the swap posts
/// `SwapAllPaintColors`. Keeps nothing between frames. Main thread.
toolkit::core::Node color_inspector(const core::state::State& state);

/// One slider row of the full picker: the fixed `letter` and the channel
/// slider over `edit` with the three paint colour callbacks.
toolkit::core::Node color_slider_row(const ColorEdit<PickedColor>& edit, std::string_view letter, ColorChannel channel);

/// The labelled row of one domain (id: its name). A colour domain gets a
/// colour field over its primary colour made opaque (straight, alpha 1; black
/// for alpha 0), so any drag stores an opaque colour; a channel domain gets a
/// 0 to 1 slider of the primary colour's red that reports only its release, as
/// the grey of that value (alpha 1) under the primary colour's stamp.
toolkit::core::Node domain_color_row(std::string_view name, const core::model::Domain& domain);

}  // namespace ui::panels::color
