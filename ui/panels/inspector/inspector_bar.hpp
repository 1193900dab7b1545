#pragma once

#include <cstdint>

#include "core/state/state.hpp"
#include "toolkit/core/node.hpp"

// The inspector bar: the five buttons that open, switch and close the
// inspectors. Each posts `ToggleInspector` with its kind; the dispatcher
// opens that inspector, or closes the panel when it is the open one. Main
// thread.
namespace ui::panels::inspector {

/// The button of inspector `kind` (Tool to Document): id "Tool", "Layer",
/// "Scene", "View" or "Doc", exactly 65 x 30 logical pixels, the icon
/// "inspector::tool" ... "inspector::document", posting one `ToggleInspector`
/// with the kind; while that inspector is open an outline of the theme's
/// accent (transparent fill, 2 pixels, the theme's corner radius).
toolkit::core::Node inspector_panel_button(const core::state::State& state, core::state::editor::InspectorKind kind);

/// The five buttons in kind order, in a row (`axis` 0) or a column (1).
toolkit::core::Node build_inspector_bar(const core::state::State& state, std::uint8_t axis);

}  // namespace ui::panels::inspector
