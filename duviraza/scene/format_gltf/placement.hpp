#pragma once

#include <cstdint>
#include <optional>
#include <string>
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

/// A converted primitive as the placement takes it: `mesh` holds all but its
/// texture coordinates, normals and tangents, which stay one per accessor
/// element until the placement has moved them (once per element, not once
/// per corner) and then go to the corners through `mesh.indices`; an index
/// past the elements takes the attribute's default.
struct GltfPrimitive {
  IrMesh mesh;
  std::optional<std::vector<mathlib::Vec2>> uvs;
  std::optional<std::vector<mathlib::Vec3>> normals;
  std::optional<std::vector<mathlib::Vec4>> tangents;
  mathlib::Vec2 uv_default{0, 1};
  mathlib::Vec3 normal_default{0, 1, 0};
  mathlib::Vec4 tangent_default{1, 0, 0, 1};
};

/// Places the converted primitives (`primitives`, taken over;
/// `mesh_primitives` holds, per element of the root's "meshes", the
/// positions in `primitives` of its entries) and makes each the mesh it
/// stands for: every node that names a mesh adds a copy of each of its
/// entries, named after the node when it has a name and moved by the node's
/// world transform (the first path from the selected scene's roots, or from
/// every node when there are none; a node no path reaches keeps the
/// identity): positions by the world matrix, normals and tangent directions
/// by the inverse transpose of its 3x3 part, normalised or zero; a mirroring
/// transform reverses the corner order of every face (keeping its first
/// corner) so that faces stay outward. The last placement of an entry takes
/// the entry itself. Without any placement the primitives become their
/// meshes untransformed. Never fails. Caller's thread.
std::vector<IrMesh> place_gltf_primitives(const JsonValue& root, std::vector<GltfPrimitive> primitives,
                                          const std::vector<std::vector<std::uint64_t>>& mesh_primitives);

}  // namespace duviraza::scene::gltf
