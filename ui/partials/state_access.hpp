#pragma once

#include "core/state/state.hpp"
#include "toolkit/core/app_state.hpp"

// How the interface reaches the core state: the toolkit hands every builder
// the application state as its own interface type, and each view turns it
// back into the core `State` by its type. Views only read it; they change
// the core by posting messages. Here, below the panels, because the panels
// and partials look the state up as the root view does.
namespace ui::partials {

/// The core state behind `state`, or null when it is another kind of
/// application state (or none). Main thread.
const core::state::State* find_state(const toolkit::core::AppState* state);

}  // namespace ui::partials
