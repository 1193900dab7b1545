#pragma once

#include <cstdint>

#include "core/state/editor/editor_action.hpp"
#include "core/state/editor/editor_context.hpp"

// The editor's dispatcher: the single entry through which an `EditorAction`
// changes the core state.
namespace core::state::editor {

/// Applies `action` to the core state (the composition root's `apply`), in
/// this order:
///   1. guard: while the interaction slot is not idle, an action of tag 10 or
///      above other than `OverrideTool` and `RestorePreviousTool` is refused
///      (its payload dropped, steps 2 and 3 skipped);
///   2. the action's operation, or the small effect the dispatcher makes
///      itself; the pointer and camera actions (tags 0, 2, 3, 4) act only
///      when `gpu` is given;
///   3. redraw marks (`mark_viewports_for_redraw`) for the tags that change
///      what is shown (`marks_redraw`);
///   4. when `gpu` is given, the display blit, refused action or not;
///   5. the post-action pass, after every action.
/// Failures are the operations' own notifications; nothing is returned.
/// Main thread, with the core state held exclusively.
void apply(EditorContext& ctx, EditorAction action, GpuAccess* gpu);

/// True when the guard refuses tag `tag` while the interaction slot is busy.
bool is_refused_while_busy(std::uint8_t tag);

/// True when an accepted action of tag `tag` is followed by the redraw
/// marks: 9, 13 to 16, 21 to 37, and 39 and above.
bool marks_redraw(std::uint8_t tag);

}  // namespace core::state::editor
