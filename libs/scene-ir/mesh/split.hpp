#pragma once

#include <vector>

#include "scene-ir/mesh/mesh.hpp"

namespace scene_ir::mesh {

/// Cuts `mesh` into one part per distinct `face_materials` value, in
/// ascending material order (so parts come out the same on every run). A part
/// holds the faces of its material in mesh order with their corners' entries
/// of `indices`, `uvs`, `normals` and `tangents` (each absent when absent in
/// `mesh`) and their face materials; its vertices are renumbered in order of
/// first use, with their positions and colours. Parts have empty names.
/// Writes two summary lines per part on standard output ("Mesh '': ..." and
/// "  Positions: ..."). A mesh without face materials, or breaking the
/// validity rules, comes back whole as the only part. Calling thread only.
std::vector<IrMesh> split_by_material(const IrMesh& mesh);

}  // namespace scene_ir::mesh
