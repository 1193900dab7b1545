#pragma once

#include <array>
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

/// How one placement moves a mesh: positions by the world matrix, normals and
/// tangent directions by the inverse transpose of its 3x3 part (cofactors
/// over the determinant), normalised or zero. A plain value.
struct GltfTransform {
  mathlib::Mat4 world;
  std::array<mathlib::Vec3, 3> normal_rows;  // rows of the inverse transpose
  float determinant = 1;

  explicit GltfTransform(const mathlib::Mat4& world);
  mathlib::Vec3 position(mathlib::Vec3 p) const;
  /// A normal or a tangent direction.
  mathlib::Vec3 direction(mathlib::Vec3 d) const;
  /// True when the placement mirrors (negative determinant): faces then
  /// reverse their corner order to stay outward.
  bool mirrors() const { return determinant < 0; }
};

/// Reverses the corner order of every face, keeping each face's first corner
/// (and every per-corner list with its corners), so that a mirrored
/// placement does not turn faces inside out.
void reverse_gltf_winding(IrMesh& mesh);

/// Applies `t` to a converted mesh: positions, normals, tangent directions,
/// and the winding of every face when `t` mirrors.
void transform_gltf_mesh(IrMesh& mesh, const GltfTransform& t);

/// What the nodes do with the meshes, worked out from the document alone
/// (before any primitive is converted). World transforms take the first path
/// from the selected scene's roots (all nodes when there are none);
/// unreached nodes keep the identity.
struct GltfPlacementPlan {
  std::vector<GltfNode> nodes;
  std::vector<mathlib::Mat4> world;  // per node
  /// Per element of "meshes": how many nodes place it, and the last node
  /// that does.
  std::vector<std::uint32_t> placements;
  std::vector<std::uint64_t> placing_node;

  /// The transform of a mesh that exactly one node places (its primitives
  /// may be converted straight into place); none otherwise.
  std::optional<GltfTransform> single_placement(std::uint64_t mesh) const;
};

/// The plan of the root's "nodes", "scene" and "scenes" for `mesh_count`
/// meshes. Never fails.
GltfPlacementPlan plan_gltf_placement(const JsonValue& root, std::uint64_t mesh_count);

/// Places the converted meshes: every node that names a mesh adds a copy of
/// each of its entries in `ir_meshes`, transformed by the node's world
/// transform and named after the node when it has a name. Entries flagged in
/// `in_place` are already in their one placement's space and are only moved.
/// Without any placement the meshes come back unchanged (and `in_place` is
/// then all clear). Never fails.
std::vector<IrMesh> assemble_gltf_placement(const GltfPlacementPlan& plan, std::vector<IrMesh> ir_meshes,
                                            const std::vector<std::vector<std::uint64_t>>& mesh_primitives,
                                            const std::vector<bool>& in_place);

/// `plan_gltf_placement` and `assemble_gltf_placement` over meshes converted
/// without placement: every node that names a mesh adds a transformed copy
/// of each of its entries (normals and tangent directions by the inverse
/// transpose, normalised or zero; mirrored faces keep their outward winding).
std::vector<IrMesh> place_gltf_meshes(const JsonValue& root, std::vector<IrMesh> ir_meshes,
                                      const std::vector<std::vector<std::uint64_t>>& mesh_primitives);

}  // namespace duviraza::scene::gltf
