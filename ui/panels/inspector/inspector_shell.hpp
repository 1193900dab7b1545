#pragma once

#include "core/state/state.hpp"
#include "toolkit/core/node.hpp"

// The inspector shell: the content of each of the five inspectors, put
// together from the builders of the panels (the docked view frames it with
// `partials::wrap_in_themed_panel`). Rebuilt every frame from the core state;
// changes nothing itself. Main thread.
namespace ui::panels::inspector {

/// The content of inspector `kind` (Tool to Document; never `None`), carrying
/// that inspector's id:
/// - Tool ("tool_inspector"): a column filling the panel of the colour
///   inspector, a separator, the tool gallery, a separator and the selected
///   tool's settings when it has any;
/// - Layer ("layer_inspector"), Scene ("scene_inspector"), Document
///   ("document_inspector"): those panels' builders;
/// - Viewport ("viewport_inspector"): a split layout's two panel inspectors,
///   or the one panel's inspector above the empty slot
///   ("empty_panel_slot_section", 150 pixels high) whose "Add Panel" button
///   posts `SetPanelDistribution` with `Split`.
toolkit::core::Node build_inspector(const core::state::State& state, core::state::editor::InspectorKind kind);

}  // namespace ui::panels::inspector
