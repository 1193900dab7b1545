#pragma once

#include "core/state/state.hpp"
#include "toolkit/core/context.hpp"

// The root view's lenses on the core state: the core state of a builder's
// context, found by `partials::find_state`, where a missing one is a broken
// invariant. Views only read it; they change the core by posting messages.
namespace ui::entry {

/// The core state of a builder's context. A context whose state is not the
/// core state means the interface and the core were put together wrongly:
/// the program ends with "Corrupted application state". Main thread.
const core::state::State& ui_layer_state(const toolkit::core::BuildContext& ctx);

/// The lens of the "Document Controller Layer": the document controller of
/// the core state in the context (ends the program as `ui_layer_state`).
const core::state::document::DocumentController& document_controller_state(const toolkit::core::BuildContext& ctx);

}  // namespace ui::entry
