#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mathlib/vec.hpp"

// The mesh of the scene intermediate representation that importers fill and
// the mesh preparation steps read and change. Plain value: no references
// except list indices; it moves between threads with its owner.
namespace scene_ir::mesh {

/// A polygon mesh. Corners are numbered in face order: face 0 owns corners
/// 0 .. face_sizes[0] - 1, face 1 the next face_sizes[1], and so on; corner c
/// uses vertex indices[c]. Per-corner arrays (`uvs`, `normals`, `tangents`)
/// are indexed by corner, per-vertex arrays (`positions`, `colors`) by vertex,
/// `face_materials` by face.
///
/// Optional arrays are absent (`std::nullopt`) or present; a present array
/// may be empty, and absent and present-but-empty are different states.
struct IrMesh {
  std::string name;
  std::vector<mathlib::Vec3> positions;  // one per vertex
  std::vector<std::uint64_t> indices;    // one vertex index per corner
  std::vector<std::uint16_t> face_sizes; // corner count per face
  std::optional<std::vector<mathlib::Vec4>> colors;          // RGBA per vertex
  std::optional<std::vector<std::uint8_t>> face_materials;   // per face; >= material count means none
  std::optional<std::vector<mathlib::Vec2>> uvs;             // per corner
  std::optional<std::vector<mathlib::Vec3>> normals;         // per corner
  std::optional<std::vector<mathlib::Vec4>> tangents;        // per corner; w = bitangent sign

  /// True when every index is below the vertex count, the face sizes (summed
  /// in 64 bits) equal the index count, and every present optional array has
  /// one entry per vertex (`colors`), per corner (`uvs`, `normals`,
  /// `tangents`) or per face (`face_materials`). Face sizes below 3, repeated
  /// vertices and non-finite positions do not make a mesh invalid.
  /// Pure; any thread.
  bool is_valid() const;
};

}  // namespace scene_ir::mesh
