#include "ui/entry/state_access.hpp"

#include "toolkit/core/fatal.hpp"

namespace ui::entry {

const core::state::State* find_state(const toolkit::core::AppState* state) {
  return dynamic_cast<const core::state::State*>(state);
}

const core::state::State& ui_layer_state(const toolkit::core::BuildContext& ctx) {
  const core::state::State* state = find_state(ctx.state);
  if (!state) toolkit::core::fatal("Corrupted application state");
  return *state;
}

const core::state::document::DocumentController& document_controller_state(const toolkit::core::BuildContext& ctx) {
  return ui_layer_state(ctx).document;
}

}  // namespace ui::entry
