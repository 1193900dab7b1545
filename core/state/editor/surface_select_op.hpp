#pragma once

#include "core/state/editor/editor_action.hpp"
#include "core/state/editor/editor_context.hpp"
#include "mathlib/vec.hpp"

// Making a surface the active one: by its index (`SelectSurface`) or by
// pointing at it in a viewport (`PickSurface` and the surface-focus modal).
// Main thread, inside the dispatcher.
namespace core::state::editor {

/// Makes `surface` the active surface and flashes it (colour (20, 100, 200,
/// 200), strength 0.6, fading with the frames); the UV plane follows the
/// surface's texture set, every viewport is marked for a full redraw. One
/// scene step "history.surface.select", also when the surface is already
/// active; no notification. An index that names no surface does nothing.
void select_surface(EditorContext& ctx, Index surface);

/// Casts the ray through pixel `position` of panel `panel`'s viewport (its
/// render camera and render size) and selects the surface it picks
/// (`core::model::surface::pick_surface`): the nearest shown surface facing
/// the ray whose paint there is not fully transparent. A panel without a
/// viewport, or a ray that picks nothing, does nothing.
void pick_surface(EditorContext& ctx, Index panel, mathlib::Vec2 position);

}  // namespace core::state::editor
