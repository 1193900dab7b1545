/*
 * Stacks the nodes of the interface, built afresh from the core state each time the root widget is
 * asked for its children.
 */
#include "ui/entry/root_view.hpp"

#include "toolkit/widget/property/selector.hpp"
#include "ui/entry/setup_view.hpp"
#include "ui/partials/state_access.hpp"

namespace ui::entry {

namespace tk = toolkit::core;

std::optional<std::vector<tk::Node>> root_view(const tk::BuildContext& ctx, const view::BetaNotice& beta) {
  const core::state::State* state = partials::find_state(ctx.state);
  if (!state) return std::nullopt;
  std::vector<tk::Node> out;
  // The order of insertion is the stacking order, so a pending import covers a set-up that is open
  // at the same time.
  out.push_back(view::docked_view(*state, toolkit::widget::theme_of_build(ctx), beta));
  if (state->editor.initial_setup) out.push_back(setup_overlay(*state->editor.initial_setup));
  if (state->editor.pending_import) out.push_back(pending_import_overlay(*state->editor.pending_import));
  return out;
}

tk::Layer ui_layer(view::BetaNotice beta) { return tk::Layer(std::string(kUiLayer), std::make_unique<RootView>(std::move(beta))); }

}  // namespace ui::entry
