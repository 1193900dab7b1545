#pragma once

#include <expected>

#include "scene-ir/mesh/mesh.hpp"
#include "scene-ir/mesh/prepare_error.hpp"
#include "scene-ir/scene/scene.hpp"

// Flattening an imported scene into one trustworthy mesh.
namespace scene_ir::mesh {

/// Places every mesh of `scene` as often as its instances place it (a mesh no
/// instance places is placed once, untransformed), concatenates the placements,
/// merges coinciding vertices, repairs faces that repeat corners, triangulates
/// faces whose outline visits a vertex twice and drops duplicate faces.
/// Ordinary polygons stay polygons.
///
/// Instance transforms move positions; normals and tangents are carried by the
/// inverse transpose of the transform's upper 3x3 part so they stay
/// perpendicular to surfaces under non-uniform scale, and placements whose
/// transform mirrors (negative determinant) get their face winding reversed so
/// they do not turn inside out.
///
/// When some meshes have normals or tangents and others do not, those others
/// get them generated from their own faces (smooth vertex normals, tangents
/// from their UVs) before they are placed; other optional arrays missing on
/// one side are filled with defaults.
///
/// Errors (`MeshPrepareError`): `InvalidArrays` for an instance naming a missing
/// mesh, an invalid mesh, or non-finite positions or transforms;
/// `ConflictingRedundantCorners` and `Contour` for faces that cannot be repaired.
/// The scene is not changed. Runs on the calling thread.
std::expected<IrMesh, MeshPrepareError> prepare_mesh(const scene::IrScene& scene);

}  // namespace scene_ir::mesh
