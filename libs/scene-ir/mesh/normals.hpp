#pragma once

#include "scene-ir/mesh/mesh.hpp"

namespace scene_ir::mesh {

/// Gives `mesh` smooth per-corner normals unless it already has exactly one
/// normal per corner (those are kept as they are). Each vertex gets the
/// normalised sum of the unit normals of its faces; a corner whose vertex sum
/// vanishes takes its face's normal. An empty `face_sizes` means consecutive
/// triangles. On an inconsistent face layout (index count not a multiple of 3
/// without face sizes, sizes not summing to the index count, a face below 3
/// corners) `normals` ends up absent. Never yields NaN. Calling thread only,
/// over a mesh it owns.
void compute_vertex_normals(IrMesh& mesh);

}  // namespace scene_ir::mesh
