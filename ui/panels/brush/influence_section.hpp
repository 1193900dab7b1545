#pragma once

#include <optional>
#include <string_view>

#include "core/state/state.hpp"
#include "core/state/tool/tool_options.hpp"
#include "toolkit/core/node.hpp"
#include "toolkit/widget/property/property_binding.hpp"

// The Influence tab of the tools that limit where they paint: eleven nodes in
// a scroll area ("influence_inspector"), three group headings and eight
// option cards, each card a switch with its tuning rows, highlighted while
// its switch is on. Main thread.
namespace ui::panels::brush {

/// One card: `label` beside the switch of `option`, then `content` when
/// given (shown whether the switch is on or off); highlighted while on.
toolkit::core::Node influence_option_card(const core::state::State& state, std::string_view label,
                                          const application::tracked::Tracked<bool>& option,
                                          toolkit::widget::PropertyName key, bool default_value,
                                          std::optional<toolkit::core::Node> content);

/// The whole tab for `influence`, with the Triplanar Influence (kind 3) and
/// Stencil Influence (kind 2) slot selectors of `slots`.
toolkit::core::Node influence_section(const core::state::State& state, const core::state::tool::SurfaceInfluenceProvider& influence,
                                      const core::state::tool::AssetSlots* slots);

}  // namespace ui::panels::brush
