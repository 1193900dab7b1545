#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "duviraza/scene/format_wavefront/obj_parser.hpp"
#include "duviraza/scene/scene_io_error.hpp"
#include "filesys/persistent_file.hpp"
#include "mathlib/vec.hpp"
#include "scene-ir/scene/scene.hpp"

namespace duviraza::scene::wavefront {

/// One material of an MTL library as written.
struct MtlMaterial {
  std::string name;                      // the "newmtl" name (may be empty)
  std::optional<std::string> diffuse_map;  // "map_Kd" path as written
  std::optional<std::string> bump_map;     // "bump" / "map_bump" path as written
  mathlib::Vec4 diffuse{0.8f, 0.8f, 0.8f, 1.0f};  // "Kd", alpha 1
  float roughness = 0.5f;  // 1 - clamp(Ns / 1000, 0, 1)
  float metallic = 0.0f;   // mean of "Ks"
};

/// Reads the materials of an MTL text (UTF-8): "newmtl", "Kd", "Ks", "Ns",
/// "map_Kd", "bump" and "map_bump"; other statements, and any before the first
/// "newmtl", are ignored. Never fails; pure; any thread.
std::vector<MtlMaterial> parse_mtl(std::string_view text);

/// The materials and textures of an OBJ import.
struct ObjMaterials {
  std::vector<scene_ir::scene::IrMaterial> materials;
  std::vector<scene_ir::scene::IrTexture> textures;
};

/// Completes an OBJ import: loads the material library (named relative to
/// the OBJ file's folder), its textures (relative to the library's folder;
/// both by `resolve_named_path`: backslashes separate folders, ".." steps
/// out, absolute paths stand by themselves), and sets every mesh's
/// `face_materials` (unless read with `mesh_only`). A library that cannot be
/// found only prints a "Warning: " line on standard error. Without library
/// materials each "usemtl" name gets a default material in order of first
/// use. When the scene has materials, faces without a "usemtl" name or with
/// a name the library lacks get one extra default material of their own
/// instead of another material's id. Only regular files are opened.
/// Errors: `UnsupportedFormat` for library text in broken UTF-16;
/// `ExternalDependencyUnavailable` for a texture that cannot be resolved,
/// found or decoded; `TooManyMaterials` when a face's material lies past the
/// 256 that a face's one-byte id can name. Caller's thread.
std::expected<ObjMaterials, SceneIoError> resolve_obj_materials(ObjContent& content,
                                                                const filesys::PersistentFile& obj_file);

}  // namespace duviraza::scene::wavefront
