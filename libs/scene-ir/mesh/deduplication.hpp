#pragma once

#include <cstdint>

#include "scene-ir/mesh/mesh.hpp"

namespace scene_ir::mesh {

/// round(x * 1e9) computed in f32 and converted to i64 with saturation (NaN
/// gives 0): the grid on which vertex positions and colours are compared.
std::int64_t quantize_coordinate(float x);

/// Merges the vertices of `mesh` whose quantised positions (and colours, when
/// present) agree; renumbers vertices in the order corners first use them and
/// drops vertices no corner uses. Indices must be below the vertex count.
/// Calling thread only.
void merge_vertices(IrMesh& mesh);

}  // namespace scene_ir::mesh
