#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/state/state.hpp"
#include "toolkit/core/node.hpp"

// The panels whose own modules are still to come: the settings modal.
// Until then each is a small panel built
// from the toolkit's elements and labelled with the panel's name, so that the
// docked view shows its whole layout. A module that brings the real panel
// replaces the function here with its own (same name and arguments) and
// removes it from this file. Main thread.
namespace ui::partials {

/// A labelled stand-in panel: a raised box holding the caption `name`.
toolkit::core::Node placeholder_panel(std::string_view name);

/// The response that opens the settings modal at page `page` (0 System, 1
/// Theme, 2 Navigation, 3 Interface, 4 Performance, 5 Tools, 6 Keymap):
/// until the settings pages come, a centred modal "settings_modal" over a
/// dimmed backdrop showing the page's title.
toolkit::core::EventResponse open_settings_modal(const core::state::State& state, std::uint64_t page);

}  // namespace ui::partials
