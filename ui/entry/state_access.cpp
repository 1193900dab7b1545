/*
 * Finds the core state behind a builder's context and checks it for null in one place, which the
 * document controller's lens passes through as well.
 */
#include "ui/entry/state_access.hpp"

#include "toolkit/core/fatal.hpp"
#include "ui/partials/state_access.hpp"

namespace ui::entry {

const core::state::State& ui_layer_state(const toolkit::core::BuildContext& ctx) {
  const core::state::State* state = partials::find_state(ctx.state);
  if (!state) toolkit::core::fatal("Corrupted application state");
  return *state;
}

const core::state::document::DocumentController& document_controller_state(const toolkit::core::BuildContext& ctx) {
  return ui_layer_state(ctx).document;
}

}  // namespace ui::entry
