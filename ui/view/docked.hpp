#pragma once

#include <string>

#include "core/state/state.hpp"
#include "toolkit/core/node.hpp"
#include "toolkit/core/theme.hpp"

// The docked view: the main window's interface. Side by side, as the
// interface settings arrange them: the touch shortcuts on the side of the
// non-dominant hand, a fixed inspector, the inspector bar and the main panel
// (the viewport panels with their buttons, the notifications and warnings
// column, the status bar and the asset browser). Rebuilt every frame from the
// core state and the settings; it keeps nothing of its own and changes the
// core only by posting messages. Main thread.
namespace ui::view {

/// The beta notice at the top of the warnings column, shown while the
/// program runs as a beta version, with its two links.
struct BetaNotice {
  bool shown = false;
  std::string report_bug_link;
  std::string release_news_link;
};

/// The view "main_layout_container" for `state`, drawn with `theme`. The
/// settings are held for reading while it is built; when they are being
/// written (never during a build in the program) it shows the default
/// arrangement.
toolkit::core::Node docked_view(const core::state::State& state, const toolkit::core::Theme& theme,
                                const BetaNotice& beta = {});

}  // namespace ui::view
