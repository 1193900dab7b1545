#pragma once

#include <string>

#include "core/state/editor/editor_action.hpp"
#include "core/state/editor/editor_context.hpp"

// The operations on the document's surfaces: removing, renaming, muting and
// soloing them, their texture-set link and normal map, and the whole-surface
// triangle selection and visibility commands. Each is one undoable step:
// the whole model for a removal, the scene for the name, mute, solo and link
// operations, one surface ("surface.bin") for the normal map and the
// triangle operations. A snapshot is taken before the surface index is
// checked; an index that names no surface drops it again. Main thread,
// inside the dispatcher.
namespace core::state::editor {

// ---------------------------------------------------------------------------
// Surfaces

/// Removes the surface; later ones move down. The active surface stays on
/// its surface, or becomes the one before the removed one (the first when
/// the first was removed and some remain, none when none remain). Marks
/// everything for redrawing, every viewport for a full redraw. Model
/// snapshot. An index that names no surface posts
/// "notification.surface.not_found" (kind Error) and records nothing.
void remove_surface(EditorContext& ctx, Index surface);

/// Renames the surface (any text); "notification.surface.renamed". Scene
/// snapshot. Not found: "notification.surface.not_found" (kind Error).
void set_surface_name(EditorContext& ctx, Index surface, std::string name);

/// Flips the surface's mute flag; "notification.surface.visibility_toggled".
/// Scene snapshot. Not found: "notification.surface.not_found".
void toggle_surface_mute(EditorContext& ctx, Index surface);

/// Flips the surface's solo flag; turning it on makes the surface active.
/// "notification.surface.solo_toggled". Scene snapshot. Not found:
/// "notification.surface.not_found".
void toggle_surface_solo(EditorContext& ctx, Index surface);

/// Clears the mute and solo flags of every surface and counts each as
/// shown. Scene snapshot, recorded also for an empty list; no notification.
void show_all_surfaces(EditorContext& ctx);

/// Unlinks the surface from its texture set;
/// "notification.surface.texture_set_cleared". Scene snapshot. Not found:
/// the fixed text "Surface not found" (kind Error), in every language.
void clear_surface_texture_set(EditorContext& ctx, Index surface);

/// Replaces the surface's normal map by the picture in `file`, read without
/// premultiplication, each of red, green and blue stored as the byte
/// trunc(clamp(c, 0, 1) x 255). A file that cannot be read or decoded posts
/// "notification.surface.normal_map_import_failed" (kind Error) and records
/// nothing; an index that names no surface does nothing (after reading).
/// Surface snapshot; "notification.surface.normal_map_imported".
void import_normal_map(EditorContext& ctx, Index surface, const filesys::PersistentFile& file);

/// Removes the surface's normal map (also when it has none);
/// "notification.surface.normal_map_cleared". Surface snapshot. Not found:
/// nothing.
void clear_normal_map(EditorContext& ctx, Index surface);

// ---------------------------------------------------------------------------
// Triangle selection and visibility
//
// Each records a surface snapshot (also when nothing changes) and reports
// the surface's whole triangle count, hidden triangles included. An index
// that names no surface records and posts nothing, except where said.

/// Sets the selection of every visible triangle; hidden triangles keep
/// theirs. "notification.surface.triangles_selected" or
/// "...triangles_deselected".
void set_triangle_selection(EditorContext& ctx, Index surface, bool selected);

/// Inverts the selection of every visible triangle;
/// "notification.surface.selection_inverted".
void invert_triangle_selection(EditorContext& ctx, Index surface);

/// Shows or hides every triangle (selection untouched);
/// "notification.surface.triangles_shown" or "...triangles_hidden".
void set_triangle_visibility(EditorContext& ctx, Index surface, bool visible);

/// Inverts the visibility of every triangle;
/// "notification.surface.visibility_inverted".
void invert_triangle_visibility(EditorContext& ctx, Index surface);

/// Hides every unselected triangle and counts them (those already hidden
/// too): "notification.surface.unselected_hidden" with the count, or
/// "notification.surface.no_unselected_to_hide" when there is none, also
/// for an index that names no surface.
void hide_unselected_triangles(EditorContext& ctx, Index surface);

}  // namespace core::state::editor
