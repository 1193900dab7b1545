#pragma once

#include "core/state/state.hpp"
#include "toolkit/core/app_state.hpp"
#include "toolkit/core/context.hpp"

// How the interface reaches the core state: the toolkit hands every builder
// the application state as its own interface type, and each interface piece
// turns it back into the core `State` by its type. Views only read it; they
// change the core by posting messages.
namespace ui::entry {

/// The core state behind `state`, or null when it is another kind of
/// application state (or none). Main thread.
const core::state::State* find_state(const toolkit::core::AppState* state);

/// The core state of a builder's context. A context whose state is not the
/// core state means the interface and the core were put together wrongly:
/// the program ends with "Corrupted application state". Main thread.
const core::state::State& ui_layer_state(const toolkit::core::BuildContext& ctx);

/// The lens of the "Document Controller Layer": the document controller of
/// the core state in the context (ends the program as `ui_layer_state`).
const core::state::document::DocumentController& document_controller_state(const toolkit::core::BuildContext& ctx);

}  // namespace ui::entry
