#pragma once

#include <optional>

#include "core/state/state.hpp"
#include "toolkit/core/node.hpp"

// The tool settings inspector: the lower half of the inspector's Tool tab,
// the settings of the selected tool. Main thread.
namespace ui::panels::tool {

/// The settings panel of the selected tool, built under the tool's read lock
/// taken without waiting; nothing without a selected tool, or for a frame in
/// which the tool is held (or waited for) for writing.
std::optional<toolkit::core::Node> build_tool_settings_inspector(const core::state::State& state);

}  // namespace ui::panels::tool
