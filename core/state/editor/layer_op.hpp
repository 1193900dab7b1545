#pragma once

#include <cstdint>
#include <string>

#include "core/state/editor/editor_action.hpp"
#include "core/state/editor/editor_context.hpp"

// The operations on the layer stack of a texture set: each the handler of
// one editor action and one undoable step (label, entry, snapshot, change,
// display marks, push, notification). Layer 0 is the bottom of the stack.
// A texture set index and a layer index are "valid" when they name a texture
// set and one of its layers. Main thread, inside the dispatcher.
//
// Sections: stack operations (this file's first half); merge and collapse;
// masks.
namespace core::state::editor {

// ---------------------------------------------------------------------------
// Stack operations

/// Makes `layer` the active layer. Scene snapshot, pushed even when the
/// indices are not valid (then nothing changes).
void activate_layer(EditorContext& ctx, Index texture_set, Index layer);

/// Shows or hides `layer`. Scene snapshot, pushed as `activate_layer`.
void set_layer_visibility(EditorContext& ctx, Index texture_set, Index layer, bool visible);

/// Moves layer `from` to `to`, the others keeping their order; the active
/// layer follows its layer. Nothing at all when `from` equals `to`. Undone by
/// the opposite move; when the step's folder cannot be created nothing
/// changes. Posts "notification.layer.moved" with the position `to` + 1.
void reposition_layer(EditorContext& ctx, Index texture_set, Index from, Index to);

/// Removes `layer`; the active layer stays on its layer, or moves to the
/// layer now at the removed position (or the new top), or none when no layer
/// is left. Posts "notification.layer.deleted".
void delete_layer(EditorContext& ctx, Index texture_set, Index layer);

/// Inserts a copy of `layer` directly above it and makes it active, named
/// after it with the first free number ("Layer 3" gives "Layer 4" when that
/// is free; "Base" gives "Base 2"). Posts "notification.layer.duplicated".
void duplicate_layer(EditorContext& ctx, Index texture_set, Index layer);

/// Gives `layer` the name `name` exactly. Scene snapshot. Posts
/// "notification.layer.renamed".
void rename_layer(EditorContext& ctx, Index texture_set, Index layer, std::string name);

/// Adds "Layer n" (n = the layer count + 1) above the active layer (on top
/// without one) at the texture set's reference resolution (1024 x 1024 when
/// a side is 0) and makes it active: `Canvas` with a transparent canvas for
/// every colour domain (ByteColor, FloatColor) and every other domain, the
/// mask among them, Disabled, so that the layer changes nothing until it is
/// painted; `Fill` with black constants and an opaque mask canvas. Posts
/// "notification.layer.added".
void add_layer(EditorContext& ctx, Index texture_set, NewLayerKind kind);

/// Sets the opacity to `opacity` clamped to [0, 1]. Scene snapshot, pushed
/// as `activate_layer`.
void set_layer_opacity(EditorContext& ctx, Index texture_set, Index layer, float opacity);

/// Resamples every canvas of `layer` to `width` x `height` (nearest
/// neighbour). A negative size, a side beyond the 32-bit signed range or a
/// size beyond `kMaxCanvasPixels` is refused before anything is recorded.
/// Posts "notification.layer.resized".
void resize_layer(EditorContext& ctx, Index texture_set, Index layer, std::int64_t width, std::int64_t height);

/// Sets the blend mode. A value that is no blend mode is refused before
/// anything is recorded. Scene snapshot, pushed as `activate_layer`.
void set_layer_blend_mode(EditorContext& ctx, Index texture_set, Index layer, BlendMode mode);

/// Replaces storage `domain` of `layer` by a new one of kind `storage` (0
/// Disabled, 1 black Constant, else a blank canvas of the domain's format),
/// even when it already has that kind. The step is pushed also when only
/// `domain` was out of range.
void set_layer_domain_storage(EditorContext& ctx, Index texture_set, Index layer, Index domain,
                              std::uint8_t storage);

/// Sets the colour of a `Constant` storage, made sound as every road into a
/// layer makes it (finite, its alpha within [0, 1], the mask's value within
/// [0, 1]); other kinds are left alone. A constant that already holds the
/// colour so made records nothing; otherwise the step is pushed also when
/// nothing changed.
void set_layer_domain_constant_color(EditorContext& ctx, Index texture_set, Index layer, Index domain,
                                     Color color);

/// Fills storage `domain` with the colour made sound for it (finite, a
/// colour's alpha within [0, 1], the mask's value within [0, 1]): a
/// `Constant` takes it, every pixel of a canvas takes it by the pixel
/// writing rules, a `Disabled` one stays. The step is pushed also when
/// nothing changed.
void fill_layer(EditorContext& ctx, Index texture_set, Index layer, Index domain, Color color);

// ---------------------------------------------------------------------------
// Merge and collapse

/// Composites `layer` into the layer below it, which takes its place and
/// becomes active. Into layer 0 the two are flattened (`flatten`: hidden
/// layers left out, masks applied and dropped, full opacity); higher up the
/// two layers merge domain by domain with the upper layer's mode, opacity
/// and mask, keeping the lower layer's name and settings and constants where
/// no canvas takes part. Nothing for layer 0. Posts
/// "notification.layer.merged_down".
void merge_layer_down(EditorContext& ctx, Index texture_set, Index layer);

/// Flattens layers 0 to `layer` into one bottom layer, which becomes active.
/// Nothing for layer 0. Posts "notification.layer.collapsed".
void collapse_all_below(EditorContext& ctx, Index texture_set, Index layer);

// ---------------------------------------------------------------------------
// Masks

/// Gives `layer` a mask canvas filled with `fill` clamped to [0, 1], in the
/// mask domain's format, replacing any mask. Posts
/// "notification.layer.mask_added".
void add_layer_mask(EditorContext& ctx, Index texture_set, Index layer, float fill);

/// Inverts the mask: a constant becomes 1 - red, a canvas 1 - value (bytes
/// 255 - b, alpha kept); no mask stays none. Posts
/// "notification.layer.mask_inverted" in every case.
void invert_layer_mask(EditorContext& ctx, Index texture_set, Index layer);

/// Removes the mask. Posts "notification.layer.mask_cleared".
void clear_layer_mask(EditorContext& ctx, Index texture_set, Index layer);

}  // namespace core::state::editor
