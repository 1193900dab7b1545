#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include "core/state/editor/editor_action.hpp"
#include "core/state/editor/editor_context.hpp"

// The operations on the document's texture sets: creating, removing,
// renaming and linking them to surfaces, their reference resolution and
// padding (each one undoable step), and the three display switches, which
// change the view only and record nothing. Main thread, inside the
// dispatcher.
namespace core::state::editor {

/// What an export texture's `texture_set` holds once the texture set it
/// named was removed: an index that names no texture set, so the export
/// leaves it out rather than writing another set under its name.
inline constexpr std::size_t kRemovedTextureSet = std::numeric_limits<std::size_t>::max();

/// The largest padding, in pixels, a texture set takes.
inline constexpr std::uint32_t kMaxTextureSetPadding = 65536;

/// Appends a texture set named `name` (any text): no layers, reference
/// resolution 4096 x 4096, padding 0, Nearest, CpuDeferred,
/// ReferenceResolution; linked to no surface. Model snapshot;
/// "notification.texture_set.created". Nothing while a modal holds the
/// editor.
void create_texture_set(EditorContext& ctx, std::string name);

/// Removes the texture set with its layers: surfaces linked to it lose
/// their link, links and export textures naming later sets follow them
/// down, export textures naming it get `kRemovedTextureSet`; every viewport
/// is refreshed in full. Model snapshot; "notification.texture_set.removed".
/// An index out of range, or a modal holding the editor: nothing.
void remove_texture_set(EditorContext& ctx, Index texture_set);

/// Renames the texture set; "notification.texture_set.renamed". Scene
/// snapshot. An index out of range: nothing.
void rename_texture_set(EditorContext& ctx, Index texture_set, std::string name);

/// Links the surface to the texture set, replacing its link;
/// "notification.texture_set.assigned". Scene snapshot. Either index out of
/// range: nothing.
void assign_texture_set_to_surface(EditorContext& ctx, Index texture_set, Index surface);

/// Stores the reference resolution; "notification.texture_set.
/// reference_resolution_updated". Model snapshot (the scene snapshot does
/// not hold the reference resolution). A size no canvas may
/// have (a side past the i32 range, more than `kMaxCanvasPixels` pixels)
/// is refused with "notification.texture_set.size_too_large" (kind Error)
/// before anything is recorded. Surfaces linked to the index are flagged
/// for a rebuild of their padding, also when the index names no set.
void set_texture_set_reference_resolution(EditorContext& ctx, Index texture_set, std::uint32_t width,
                                          std::uint32_t height);

/// Stores the padding, without notification. Model snapshot. A padding
/// above `kMaxTextureSetPadding` is refused with
/// "notification.texture_set.padding_too_large" (kind Error) before
/// anything is recorded. Linked surfaces are flagged as for the reference
/// resolution.
void set_texture_set_padding(EditorContext& ctx, Index texture_set, std::uint32_t padding);

/// The display switches: store the mode (a value outside its enumeration is
/// not stored), resize the set's display and mark all its tiles; every
/// viewport is refreshed in full in any case. No history. Nothing while a
/// modal holds the editor.
void set_texture_set_display_mode(EditorContext& ctx, Index texture_set, core::model::TextureSetDisplayMode mode);
void set_texture_set_uv_aspect_ratio(EditorContext& ctx, Index texture_set,
                                     core::model::TextureSetUvAspectRatio ratio);
void set_texture_set_interpolation_mode(EditorContext& ctx, Index texture_set,
                                        core::model::TextureSetInterpolationMode mode);

/// A new texture set as `CreateTextureSet` makes it.
core::model::TextureSet new_texture_set(std::string name);

}  // namespace core::state::editor
