/*
 * Rebuilds the corner and face arrays of a mesh so that the faces left are triangles. New arrays
 * are filled from the old ones in face order and moved in only at the end, because each cut still
 * reads the old corners. Positions and colours stay as they are, since corners refer to vertices
 * by index.
 */
#include "scene-ir/mesh/topology.hpp"

#include <algorithm>
#include <vector>

namespace scene_ir::mesh {

void fan_triangulate_faces(IrMesh& mesh) {
  if (std::all_of(mesh.face_sizes.begin(), mesh.face_sizes.end(), [](std::uint16_t k) { return k == 3; }))
    return;
  // Cutting faces of a mesh whose arrays disagree would read out of bounds.
  if (!mesh.is_valid()) return;

  std::vector<std::uint64_t> indices;
  std::vector<std::uint16_t> sizes;
  std::optional<std::vector<mathlib::Vec2>> uvs;
  std::optional<std::vector<mathlib::Vec3>> normals;
  std::optional<std::vector<mathlib::Vec4>> tangents;
  std::optional<std::vector<std::uint8_t>> materials;
  // An output array exists exactly when its input does, so an attribute stays present even if no
  // face survives.
  if (mesh.uvs) uvs.emplace();
  if (mesh.normals) normals.emplace();
  if (mesh.tangents) tangents.emplace();
  if (mesh.face_materials) materials.emplace();

  auto emit = [&](std::size_t face, std::uint64_t a, std::uint64_t b, std::uint64_t c) {
    for (std::uint64_t corner : {a, b, c}) {
      indices.push_back(mesh.indices[corner]);
      if (uvs) uvs->push_back((*mesh.uvs)[corner]);
      if (normals) normals->push_back((*mesh.normals)[corner]);
      if (tangents) tangents->push_back((*mesh.tangents)[corner]);
    }
    if (materials) materials->push_back((*mesh.face_materials)[face]);
    sizes.push_back(3);
  };
  std::uint64_t first = 0;
  for (std::size_t f = 0; f < mesh.face_sizes.size(); ++f) {
    std::uint64_t k = mesh.face_sizes[f];
    // A quad starting at corner 4 gives (4, 5, 6) and (4, 6, 7). Adding 2 to j, not subtracting it
    // from k, avoids unsigned wrap-around for k below 2.
    for (std::uint64_t j = 0; j + 2 < k; ++j) emit(f, first, first + j + 1, first + j + 2);
    first += k;
  }
  mesh.indices = std::move(indices);
  mesh.face_sizes = std::move(sizes);
  mesh.uvs = std::move(uvs);
  mesh.normals = std::move(normals);
  mesh.tangents = std::move(tangents);
  mesh.face_materials = std::move(materials);
}

}  // namespace scene_ir::mesh
