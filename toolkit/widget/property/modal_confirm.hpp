#pragma once

#include "toolkit/core/node.hpp"
#include "toolkit/core/node_path.hpp"

namespace toolkit::widget {

/// The Confirm button of a modal editor: a node growing horizontally holding a
/// filled button (3, 0) with the centred label "Confirm". When `enabled`, a click
/// and the Return key (without modifiers) send a `ConfirmRequest` to the editor at
/// `editor`, which answers it with its commit; otherwise the button has neither a
/// response nor a shortcut. Main thread.
core::Node confirm_button(const core::NodeAddress& editor, bool enabled);

}  // namespace toolkit::widget
