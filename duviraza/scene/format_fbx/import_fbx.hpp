#pragma once

#include <expected>
#include <filesystem>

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
/// file is parsed by the reader program beside this program
/// (`find_fbx_reader_program`, `read_fbx_scene_isolated`), so a file that
/// crashes the parser fails the import and never ends the program.
/// Errors: `IoError` when the file cannot be read; `UnsupportedFormat` when
/// it cannot be parsed (the reader missing included), or a mesh cannot be
/// converted; `TooManyMaterials` when a face's material lies past the 256 a
/// face's id can name; texture problems never fail. Throws `std::bad_alloc`
/// when memory runs out outside the parse. Caller's thread.
std::expected<scene_ir::scene::IrScene, SceneIoError> import_fbx(const filesys::PersistentFile& file,
                                                                 bool mesh_only);

/// `import_fbx` with the reader program `reader_program`, for programs that
/// do not have one beside them (tests, fuzzers).
std::expected<scene_ir::scene::IrScene, SceneIoError> import_fbx(const filesys::PersistentFile& file, bool mesh_only,
                                                                 const std::filesystem::path& reader_program);

/// The conversion part of `import_fbx` for a scene already parsed into the
/// adapter: textures and materials (unless `mesh_only`), then mesh
/// instances; `file` is the FBX file, used for the scene name and as the base
/// of the texture file search. Errors: those of `convert_fbx_mesh`. Caller's
/// thread.
std::expected<scene_ir::scene::IrScene, SceneIoError> convert_fbx_scene(const FbxScene& scene,
                                                                        const filesys::PersistentFile& file,
                                                                        bool mesh_only);

}  // namespace duviraza::scene::fbx
