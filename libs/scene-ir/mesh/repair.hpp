#pragma once

#include <cstdint>

#include "scene-ir/mesh/mesh.hpp"

// Corner comparison shared by face repair and contour triangulation.
namespace scene_ir::mesh {

/// True when corners `a` and `b` of `mesh` are interchangeable: same vertex
/// and equal `uvs`, `normals` and `tangents` where those arrays are present
/// (floating-point equality: NaN equals nothing, +0 equals -0). Colours and
/// face materials are not compared.
/// Both corners must be below the index count and the length of every present
/// per-corner array; anything else is a caller bug and aborts. Pure; any thread.
bool corners_equal(const IrMesh& mesh, std::uint64_t a, std::uint64_t b);

}  // namespace scene_ir::mesh
