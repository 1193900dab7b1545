/*
 * Finds the core state by a run-time type check, which passes null through.
 */
#include "ui/partials/state_access.hpp"

namespace ui::partials {

const core::state::State* find_state(const toolkit::core::AppState* state) {
  return dynamic_cast<const core::state::State*>(state);
}

}  // namespace ui::partials
