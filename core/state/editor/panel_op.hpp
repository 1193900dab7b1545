#pragma once

#include "core/state/editor/editor_action.hpp"
#include "core/state/editor/editor_context.hpp"

// The viewport layout operations that other operations rely on to bring
// the reference board into view: the panel distribution and a panel's
// content. Neither records history or posts a notification; the runtime
// viewports follow the layout through the host. Main thread, inside the
// dispatcher.
namespace core::state::editor {

/// Stores the distribution and makes the panel list match it: Split keeps
/// the first two panels, or appends new 3D panels up to two; Single keeps
/// the first, or appends one. The runtime viewports follow and every
/// viewport is refreshed in full. A value outside the enumeration: nothing.
void set_panel_distribution(EditorContext& ctx, core::model::PanelDistribution distribution);

/// Stores what panel `panel` shows and releases the GPU resources of its
/// viewport that depended on it; the runtime viewports follow. Every
/// viewport is refreshed in full, also for an index out of range. A value
/// outside the enumeration is not stored.
void set_panel_content(EditorContext& ctx, Index panel, core::model::ViewportSceneContent content);

/// Brings the reference board into view: when no panel shows it, a single
/// panel becomes two and panel 1 shows the board. Otherwise nothing.
void show_reference_board(EditorContext& ctx);

}  // namespace core::state::editor
