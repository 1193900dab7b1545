#pragma once

#include "scene-ir/mesh/mesh.hpp"

namespace scene_ir::mesh {

/// Cuts every face of more than three corners into a fan from its first
/// corner and drops faces of fewer than three, carrying per-corner arrays
/// and face materials along. An all-triangle mesh (or an empty `face_sizes`)
/// is left untouched without allocating; a mesh that breaks the validity
/// rules is left unchanged. Calling thread only.
void fan_triangulate_faces(IrMesh& mesh);

}  // namespace scene_ir::mesh
