#pragma once

#include <expected>

#include "duviraza/scene/format_fbx/fbx_scene.hpp"
#include "duviraza/scene/format_fbx/materials.hpp"
#include "duviraza/scene/scene_io_error.hpp"
#include "scene-ir/mesh/mesh.hpp"

namespace duviraza::scene::fbx {

/// Converts the mesh of one mesh-carrying node into an `IrMesh`, polygons
/// kept whole: positions in the mesh's own space, per-corner normals, the UV
/// set (with its tangents) that the node's material textures ask for, per
/// vertex colours multiplied by alpha, and per-face material ids from
/// `material_indices` (absent when that map is empty). Each failure prints
/// one "[formatio::fbx] " line on standard error. Errors: `UnsupportedFormat`
/// for a face of more than 65535 corners, a face or attribute index out of
/// range, or an inconsistent result; `TooManyMaterials` for a face whose
/// material lies past the 256 that a face's one-byte id can name. Caller's
/// thread.
std::expected<scene_ir::mesh::IrMesh, SceneIoError> convert_fbx_mesh(const FbxScene& scene, const FbxNode& node,
                                                                     const FbxMesh& mesh,
                                                                     const FbxWorkingMaps& maps);

}  // namespace duviraza::scene::fbx
