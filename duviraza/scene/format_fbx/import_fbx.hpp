#pragma once

#include <expected>

#include "duviraza/scene/format_fbx/fbx_scene.hpp"
#include "duviraza/scene/scene_io_error.hpp"
#include "filesys/persistent_file.hpp"
#include "scene-ir/scene/scene.hpp"

namespace duviraza::scene::fbx {

/// Imports an FBX file (binary or ASCII): one mesh and one instance per
/// mesh-carrying node, in node order, each with its own copy of the mesh in
/// the mesh's own space and the node's world transform (with its geometry
/// transform); unless `mesh_only`, the materials and the texture images they
/// use (embedded, or files beside or above the FBX file). Progress and
/// problems are written to standard error as "[formatio::fbx] " lines. The
/// file is parsed by a reader program of its own (`read_fbx_scene_isolated`),
/// so a file that crashes the parser fails the import and never ends the
/// program.
/// Errors: `UnsupportedFormat` when the file cannot be read or parsed, or a
/// mesh cannot be converted; `TooManyMaterials` when a face's material lies
/// past the 256 a face's id can name; texture problems never fail. Caller's
/// thread.
std::expected<scene_ir::scene::IrScene, SceneIoError> import_fbx(const filesys::PersistentFile& file,
                                                                 bool mesh_only);

/// The conversion part of `import_fbx` for a scene already parsed into the
/// adapter: textures and materials (unless `mesh_only`), then mesh
/// instances; `file` is the FBX file, used for the scene name and as the base
/// of the texture file search. Errors: those of `convert_fbx_mesh`. Caller's
/// thread.
std::expected<scene_ir::scene::IrScene, SceneIoError> convert_fbx_scene(const FbxScene& scene,
                                                                        const filesys::PersistentFile& file,
                                                                        bool mesh_only);

}  // namespace duviraza::scene::fbx
