#pragma once

#include <expected>

#include "duviraza/scene/scene_io_error.hpp"
#include "filesys/persistent_file.hpp"
#include "scene-ir/scene/scene.hpp"

namespace duviraza::scene::gltf {

/// Imports a glTF 2.0 asset (JSON text with data uris or files beside it, or
/// GLB; VRM files are GLB) into an `IrScene`: triangle primitives become
/// meshes with per-corner normals, UVs (v flipped) and tangents and
/// per-vertex colours, placed by the node hierarchy, with one identity
/// instance per placed mesh. Unless `mesh_only`, images, textures and
/// materials are read too. Errors: those of loading the document and of
/// image uris, and `InvalidGltf` for a primitive material index past 255
/// (faces store material numbers in a byte). Caller's thread.
std::expected<scene_ir::scene::IrScene, SceneIoError> import_gltf(const filesys::PersistentFile& file,
                                                                  bool mesh_only);

}  // namespace duviraza::scene::gltf
