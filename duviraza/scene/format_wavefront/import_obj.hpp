#pragma once

#include <expected>

#include "duviraza/scene/scene_io_error.hpp"
#include "filesys/persistent_file.hpp"
#include "scene-ir/scene/scene.hpp"

namespace duviraza::scene::wavefront {

/// Imports a Wavefront OBJ file with its MTL library and texture files: one
/// mesh per "g"/"o" section that has faces (polygons kept as they are), one
/// identity instance per mesh, the scene named by the file stem. With
/// `mesh_only` no library is read and meshes get no `face_materials`.
/// An unreadable, embedded or empty file gives a scene without meshes.
/// Errors: `UnsupportedFormat` for text in broken UTF-16; `InvalidObj` for
/// bad face data (the message names the line); `ExternalDependencyUnavailable`
/// for texture files (see `resolve_obj_materials`). Warnings go to standard
/// error as lines beginning "Warning: ". Caller's thread.
std::expected<scene_ir::scene::IrScene, SceneIoError> import_obj(const filesys::PersistentFile& file,
                                                                 bool mesh_only);

}  // namespace duviraza::scene::wavefront
