#pragma once

#include <optional>
#include <vector>

#include "mathlib/vec.hpp"
#include "scene-ir/mesh/mesh.hpp"

namespace scene_ir::mesh {

/// Computes one tangent per corner with the MikkTSpace algorithm: (x, y, z)
/// the tangent direction, w = +1 or -1 the bitangent sign. Triangles and quads
/// take part; faces of other sizes get (1, 0, 0, 1); corners where no tangent
/// space can be formed get (0, 0, 0, 0) (never NaN). Missing normals fall back
/// to the face normal, missing UVs to (0, 0). Returns an empty optional when
/// the face layout is inconsistent (same rules as `compute_vertex_normals`).
/// Does not store the result. Reads `mesh` only; calling thread.
std::optional<std::vector<mathlib::Vec4>> generate_tangents(const IrMesh& mesh);

}  // namespace scene_ir::mesh
