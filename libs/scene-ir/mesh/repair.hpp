#pragma once

#include <cstdint>
#include <expected>

#include "scene-ir/mesh/mesh.hpp"
#include "scene-ir/mesh/prepare_error.hpp"

// Face repair of mesh preparation, and the corner comparison it shares with
// contour triangulation.
namespace scene_ir::mesh {

/// True when corners `a` and `b` of `mesh` are interchangeable: same vertex
/// and equal `uvs`, `normals` and `tangents` where those arrays are present
/// (floating-point equality: NaN equals nothing, +0 equals -0). Colours and
/// face materials are not compared.
/// Both corners must be below the index count and the length of every present
/// per-corner array; anything else is a caller bug and aborts. Pure; any thread.
bool corners_equal(const IrMesh& mesh, std::uint64_t a, std::uint64_t b);

/// A face that could not be repaired: its number in the mesh given to
/// `repair_faces` and what went wrong.
struct FaceRepairError {
  std::uint64_t face = 0;
  MeshPrepareErrorKind kind;
};

/// Rebuilds the faces of a valid, vertex-merged mesh: drops consecutive and
/// closing duplicate corners, collapses outlines traversed several times,
/// drops faces of fewer than three distinct corners, triangulates faces that
/// visit a vertex twice or whose dropped duplicates carried other attributes,
/// and drops faces whose outline (either direction, any rotation) repeats an
/// earlier face. Vertex lists are kept as they are.
/// Errors: `ConflictingRedundantCorners` or `Contour`, with the face number.
/// Calling thread only.
std::expected<IrMesh, FaceRepairError> repair_faces(const IrMesh& mesh);

}  // namespace scene_ir::mesh
