#pragma once

#include <cstdint>
#include <vector>

#include "duviraza/scene/format_gltf/json.hpp"
#include "mathlib/vec.hpp"
#include "scene-ir/mesh/mesh.hpp"

namespace duviraza::scene::gltf {

using scene_ir::mesh::IrMesh;

/// One element of the document's "nodes".
struct GltfNode {
  std::optional<std::uint64_t> mesh;
  mathlib::Mat4 local;
  std::vector<std::uint64_t> children;
  std::optional<std::string> name;
};

/// The node's local transform: its "matrix" when that has at least 16
/// elements (non-numbers take the identity's value), else T * R * S from
/// "translation", "rotation" (not normalised) and "scale". Pure.
mathlib::Mat4 gltf_node_local_transform(const JsonValue& node);

/// Places the converted meshes with the node hierarchy: every node that
/// names a mesh adds a copy of each of its entries, transformed by the
/// node's world transform (positions by the matrix, normals and tangent
/// directions by the inverse transpose, normalised or zero) and named after
/// the node when it has a name. A placement that mirrors (negative
/// determinant) reverses each face's corner order so faces stay outward.
/// World transforms take the first path from the selected scene's roots (all
/// nodes when there are none); unreached nodes keep the identity. Without
/// any placement the meshes come back unchanged. Never fails.
std::vector<IrMesh> place_gltf_meshes(const JsonValue& root, std::vector<IrMesh> ir_meshes,
                                      const std::vector<std::vector<std::uint64_t>>& mesh_primitives);

}  // namespace duviraza::scene::gltf
