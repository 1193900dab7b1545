#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/state/asset/asset_library.hpp"
#include "core/state/editor/editor_action.hpp"
#include "core/state/editor/editor_context.hpp"

// The operations on the asset library's folders and the use of one of its
// pictures: as an asset slot of the active tool, as the lighting
// environment, as a new reference image or as a new layer. Only the new
// layer is an undoable step; only a picture that cannot be had for a new
// reference or a new layer posts a notification. Main thread, inside the
// dispatcher.
namespace core::state::editor {

/// Renames folder `folder` for display (any text); an index out of range:
/// nothing.
void rename_asset_directory(EditorContext& ctx, Index folder, std::string name);

/// Scans folder `folder` anew: it moves to the end of the list under the
/// name a new folder gets; the selected folder index stays the number it
/// was. An index out of range: nothing.
void reload_asset_directory(EditorContext& ctx, Index folder);

/// Removes folder `folder` (its scan, if running, ends by itself); the
/// selection follows its folder, none when it was the removed one. An index
/// out of range: nothing.
void remove_asset_directory(EditorContext& ctx, Index folder);

/// A picture of the asset library ready to use: the cached image, the id
/// and kind of the entry it was read for.
using ResolvedAsset = core::state::asset::AssetImage;

/// The picture of `asset`: the file that a scanned folder (in list order)
/// lists under the asset's id, read through the image cache under the name
/// and kind that folder's scan listed (the asset's own name is never joined
/// onto a folder, so it cannot lead outside it). None for kind 3 (not a
/// picture), an id no scanned folder lists, or a file that gives no image.
std::optional<ResolvedAsset> resolve_asset_image(core::state::asset::AssetLibrary& library, const AssetRef& asset);

/// Puts the asset to work:
/// - 0 to 3: the active tool's asset slot of that number (through the host);
/// - 4: an HDR picture becomes the lighting environment; whatever it is,
///   every 3D panel's background becomes the environment;
/// - 5: a new reference image named after the asset, made from its file as
///   importing that file as a reference makes it (`load_reference_image`:
///   colour multiplied by alpha, each channel stored as a byte, alpha kept),
///   the board brought into view and framed on it;
/// - 6: a new top layer "Layer <n>" of the active surface's texture set at
///   its reference resolution, whose colour domain (the first of usage Color
///   or Albedo) holds the asset's file as importing that file into a layer
///   of that size puts it there (the same decode and pixel rule: alpha,
///   16-bit and float samples kept); it becomes the active layer.
///   Layer-span snapshot, "Add Layer". Nothing without an active surface
///   with a texture set or without a colour domain.
/// The file of 5 and 6 is the one a scanned folder lists under the asset's
/// id, read from disk (never the image cache's form of it, made for brushes
/// and the environment). Kind 3 (not a picture): nothing. A file no scanned
/// folder lists as a picture (its folder removed), gone or changed since it
/// was listed, or that does not decode: no reference, no layer, and what
/// importing such a file posts (kind Error:
/// "notification.reference.import_failed" for 5,
/// "notification.import.image_failed" for 6); a canvas that cannot be made
/// posts the canvas failure.
void use_asset(EditorContext& ctx, const AssetRef& asset, AssetUsage usage);

}  // namespace core::state::editor
