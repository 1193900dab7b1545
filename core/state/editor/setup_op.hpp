#pragma once

#include <filesystem>
#include <optional>

#include "core/model/texture_set.hpp"
#include "core/state/editor/editor_action.hpp"
#include "core/state/editor/editor_context.hpp"
#include "mathlib/data/bvh/aabb.hpp"

// Ending the set-up of a new document (`NewDocument`, `SkipSetup`) and the
// document the program starts with. Neither action records a history step.
// Main thread, inside the dispatcher.
namespace core::state::editor {

/// Builds the document from the set-up in progress, which it consumes:
/// appends the painting domains of its `domain_setup` ("Color" alone, or
/// "Color", "Roughness" and "Metallic"), adds its scene (surfaces and
/// texture sets from the materials) and frames the cameras on it, gives
/// every surface without a usable texture set (none, a missing one, or one
/// without layers) a new "Texture Set" with one mid-grey "Base" layer in
/// the first colour domain at the document resolution (4096 x 4096, or the
/// set-up's own), sets every texture set's display mode from the display
/// policy and posts "notification.setup.document_created". The undo
/// history starts afresh. A scene that cannot be added puts everything
/// back (set-up included) and posts "Could not import scene: " and the
/// reason; a resolution no canvas may have is refused with
/// "notification.texture_set.size_too_large" before anything changes.
/// Without a set-up: nothing.
void new_document(EditorContext& ctx);

/// Ends the set-up (its scene is dropped, not imported) and leaves the
/// document with the one custom domain "Color" (ByteColor, usage Color).
/// Without a set-up: nothing (a document that is not being set up, such as
/// one opened in place of the new one, keeps its domains).
void skip_setup(EditorContext& ctx);

/// The box each panel's camera frames after a new document: a 3D panel the
/// active surface's bounds, a UV panel the unit square about the origin, a
/// reference board the visible references' rectangles; none when there is
/// nothing to frame.
std::optional<mathlib::data::bvh::Aabb> panel_content_box(const core::model::Model& model, std::size_t panel);

/// The document the program starts with, built by dispatching the start-up
/// actions in order without GPU access: the demonstration mesh
/// "demo/mesh.glb" (unnamed, as every imported surface) with its normal map
/// "demo/normal_map.jpg", the colour domain "Color", the 4096 x 4096 texture
/// set "Dino Texture" with a mid-grey layer "Base" and a layer "Color"
/// holding "demo/color.webp", and the environment
/// "builtin/HDRI/machine_shop_01_1k.exr". The files are resolved against
/// `assets` (the resource folder "assets"); the action of a file that is
/// missing, or of every file when there is no resource folder, is not sent,
/// so nothing fails for them.
void build_startup_document(EditorContext& ctx, const std::optional<std::filesystem::path>& assets);

}  // namespace core::state::editor
