#pragma once

#include "core/state/editor/editor_action.hpp"
#include "core/state/editor/editor_context.hpp"

// The operations that bring files into the document or take pictures out of
// it: a mesh file as one surface, scene files (into the document, the
// pending import or the set-up of a new document), the lighting
// environment, and pictures to and from one domain of a layer. Messages
// name a file by its last path component. Main thread, inside the
// dispatcher.
//
// Sections: meshes and scenes (import_op.cpp); layer images
// (layer_image_op.cpp).
namespace core::state::editor {

// ---------------------------------------------------------------------------
// Meshes, scenes and the environment

/// Appends the whole mesh file (geometry only: materials and textures are
/// not read) as one new surface, active when none was;
/// "notification.import.mesh_surface_imported". No history: it cannot be
/// undone. Failures change nothing and post (kind Error)
/// "notification.import.mesh_surface_failed" with the load error's debug
/// text, "notification.import.mesh_surface_no_meshes", or the fixed
/// "Could not import mesh: " and the preparation's text.
void import_mesh_surface(EditorContext& ctx, const filesys::PersistentFile& file);

/// Builds the lighting environment from the HDR picture in `file`
/// (premultiplied on loading; missing pixels read as (0, 0, 0, 1)) through
/// the host, with the default processing values. No history, no success
/// notification; a file that cannot be read or decoded posts
/// "notification.import.hdr_failed" (kind Error) and keeps the environment.
void set_environment_hdri(EditorContext& ctx, const filesys::PersistentFile& file);

/// Adds the scene file (materials and textures read) to the document: its
/// meshes as surfaces, texture sets from their materials. No history. A
/// file that cannot be loaded posts "notification.import.scene_failed"; a
/// scene that cannot be prepared the fixed "Could not import scene: " and
/// the reason (kind Error); the document is then unchanged.
void import_scene(EditorContext& ctx, const filesys::PersistentFile& file);

/// A scene file handed to the application: into a document with content
/// (a custom domain, a texture set or a surface) it becomes the pending
/// import (replacing one); into an empty document it starts a new set-up
/// with it (replacing one). Load failures as `import_scene`.
void import_scene_file(EditorContext& ctx, const filesys::PersistentFile& file);

/// Adds the pending import to the document as `import_scene` does; the
/// pending import is gone either way. Without one: nothing.
void add_pending_scene_to_document(EditorContext& ctx);

/// Replaces the document by an empty one (the mask domain, one default
/// panel) and starts a new set-up with the pending import. The undo
/// history starts afresh: the old document's steps cannot apply to the new
/// one. Without a pending import: nothing.
void create_document_from_pending_scene(EditorContext& ctx);

/// Loads the scene file into the set-up in progress (replacing its scene);
/// a file name with the extension "vrm", exactly so, switches the set-up's
/// display policy to transparent. A load failure posts the error's message
/// (kind Error) and keeps the set-up. Without a set-up: nothing, the file
/// is not read.
void import_scene_into_setup(EditorContext& ctx, const filesys::PersistentFile& file);

// ---------------------------------------------------------------------------
// Layer images
//
// A picture moves into a canvas upside down (canvas row 0 is the bottom
// row of the picture) by nearest neighbour at the layer's resolution, and
// out of one upside down again. Pictures for colour domains are
// premultiplied on loading, those for channel domains not.

/// Replaces domain slot `domain` of the layer by the picture in `file`
/// (a canvas of the domain's format; an existing one is overwritten).
/// Layer-span snapshot; "notification.import.image_imported". A slot
/// beyond the domains: nothing. A file that cannot be read posts
/// "notification.import.image_failed", a picture without pixels
/// "notification.import.image_zero_size" (kind Error); an index that names
/// nothing records nothing and posts nothing.
void import_image_to_layer(EditorContext& ctx, Index texture_set, Index layer, Index domain,
                           const filesys::PersistentFile& file);

/// Writes domain slot `domain` of the layer as a PNG file (16 bits a
/// channel for float domains, 8 otherwise; a constant storage at the
/// layer's size) into `file`, which the user chose, so nothing is offered
/// through the file share; "notification.export.image_exported".
/// An index that names nothing, a disabled or empty storage and a failed
/// write post "notification.export.image_export_failed" (kind Error). No
/// history.
void export_layer_image(EditorContext& ctx, Index texture_set, Index layer, Index domain,
                        const filesys::PersistentFile& file);

/// As `import_image_to_layer` on the active layer of the active surface's
/// texture set, silently and without history: every failure does nothing.
void import_image_to_active_layer(EditorContext& ctx, Index domain, const filesys::PersistentFile& file);

}  // namespace core::state::editor
