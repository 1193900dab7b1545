#pragma once

#include "scene-ir/mesh/mesh.hpp"

namespace scene_ir::mesh {

/// Makes every undirected edge of `mesh` shared by at most two faces, walked
/// by them in opposite directions, by giving faces private copies of the
/// vertices at the ends of offending edges (positions, and colours when
/// present, are appended). Faces are never deleted, flipped or reordered, so
/// per-corner and per-face arrays stay valid. A mesh that breaks the validity
/// rules is left unchanged. Calling thread only.
void fix_non_manifold(IrMesh& mesh);

}  // namespace scene_ir::mesh
