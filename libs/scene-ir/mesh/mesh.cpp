/*
 * Checks that a mesh's index, face and attribute arrays fit each other, so code that has seen a
 * mesh pass can index them without testing again.
 */
#include "scene-ir/mesh/mesh.hpp"

namespace scene_ir::mesh {

bool IrMesh::is_valid() const {
  const std::uint64_t vertex_count = positions.size();
  for (std::uint64_t index : indices)
    if (index >= vertex_count) return false;
  std::uint64_t corner_sum = 0;
  for (std::uint16_t size : face_sizes) corner_sum += size;
  if (corner_sum != indices.size()) return false;
  // A present but empty array passes only when the count it must match is zero too.
  if (colors && colors->size() != vertex_count) return false;
  if (uvs && uvs->size() != indices.size()) return false;
  if (normals && normals->size() != indices.size()) return false;
  if (tangents && tangents->size() != indices.size()) return false;
  if (face_materials && face_materials->size() != face_sizes.size()) return false;
  return true;
}

}  // namespace scene_ir::mesh
