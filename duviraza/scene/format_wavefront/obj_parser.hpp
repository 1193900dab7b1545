#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "duviraza/scene/scene_io_error.hpp"
#include "scene-ir/mesh/mesh.hpp"

namespace duviraza::scene::wavefront {

/// Marks a face that was read before any "usemtl" (or after an empty one).
inline constexpr std::uint32_t kNoMaterialName = 0xFFFFFFFFu;

/// One finished mesh of an OBJ file and the material name in force for each
/// of its faces.
struct ObjMesh {
  scene_ir::mesh::IrMesh mesh;
  /// One entry per face: an index into `ObjContent::material_names`, or
  /// `kNoMaterialName`. Empty when the file was read with `mesh_only`.
  std::vector<std::uint32_t> face_material_names;
};

/// What an OBJ text holds, before its materials are resolved.
struct ObjContent {
  std::vector<ObjMesh> meshes;                  // in the order they were finished
  std::vector<std::string> material_names;      // distinct "usemtl" names, in order of first use
  std::optional<std::string> material_library;  // the last non-empty "mtllib" path
  bool has_face_material_names = false;         // false with `mesh_only`
};

/// Parses OBJ text (already decoded to UTF-8). Meshes are cut at "g" and "o"
/// statements and at the end; each keeps only the positions its faces use,
/// in order of first use, with indices renumbered into them. Faces are
/// strict: every corner needs a position index in range; texture-coordinate
/// and normal indices must be in range and given by all corners of a face or
/// by none. Faces without normals in a mesh that has some get generated ones.
/// With `mesh_only`, "mtllib" and "usemtl" are ignored.
/// Errors: `InvalidObj` with "line N: ..." for the first bad face (also for
/// an index whose digits overflow 32 bits), or when missing normals cannot be
/// generated. Pure; any thread.
std::expected<ObjContent, SceneIoError> parse_obj(std::string_view text, bool mesh_only);

}  // namespace duviraza::scene::wavefront
