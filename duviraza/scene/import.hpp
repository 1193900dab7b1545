#pragma once

#include <expected>
#include <filesystem>
#include <optional>

#include "duviraza/scene/scene_io_error.hpp"
#include "filesys/persistent_file.hpp"
#include "scene-ir/scene/scene.hpp"

namespace duviraza::scene {

using scene_ir::scene::IrScene;

/// The scene file kinds, chosen by extension only.
enum class SceneFormat : std::uint8_t { Gltf, Fbx, Obj, Stl };

/// The importer for a path: the final component's last extension, ASCII
/// lower-cased, among "glb", "vrm", "gltf" (glTF), "fbx", "obj", "stl".
/// None for a path without a final component (a root, or ending in ".."), a
/// name without a ".", whose only "." is its first character, ending in ".",
/// or with any other extension. Pure.
std::optional<SceneFormat> scene_format_for_path(const std::filesystem::path& path);

/// Imports a scene file with the importer its extension names; the content is
/// never sniffed here. `mesh_only` asks for geometry only (glTF, FBX, OBJ).
/// Errors: `UnsupportedFormat` when no importer matches (the file is not
/// opened), otherwise the importer's error unchanged. Caller's thread.
std::expected<IrScene, SceneIoError> load_scene_file(const filesys::PersistentFile& file,
                                                     bool mesh_only);

}  // namespace duviraza::scene
