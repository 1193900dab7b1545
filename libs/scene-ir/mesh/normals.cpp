/*
 * Builds smooth per-corner normals in two passes over the faces: the first adds each face's unit
 * normal to the vertices it uses, the second gives every corner its vertex's normalised sum, or
 * the face's own normal where that sum vanishes. Both passes find a face's corners through a
 * running `first`, so the face layout is verified before the second pass starts, and a bad layout
 * clears the normals.
 */
#include "scene-ir/mesh/normals.hpp"

#include <vector>

namespace scene_ir::mesh {

using mathlib::Vec3;

void compute_vertex_normals(IrMesh& mesh) {
  const std::uint64_t corner_count = mesh.indices.size();
  // A present array of the wrong length does not survive: it is rebuilt or reset below.
  if (mesh.normals && mesh.normals->size() == corner_count) return;
  if (corner_count == 0) {
    mesh.normals.emplace();
    return;
  }
  std::vector<std::uint16_t> triangle_sizes;
  // Points at the mesh's own sizes or at the assumed triangles, so `mesh.face_sizes` itself stays
  // empty.
  const std::vector<std::uint16_t>* sizes = &mesh.face_sizes;
  if (mesh.face_sizes.empty()) {
    if (corner_count % 3 != 0) {
      mesh.normals.reset();
      return;
    }
    triangle_sizes.assign(corner_count / 3, 3);
    sizes = &triangle_sizes;
  }
  std::uint64_t sum = 0;
  for (std::uint16_t k : *sizes) sum += k;
  if (sum != corner_count) {
    mesh.normals.reset();
    return;
  }

  const std::uint64_t vertex_count = mesh.positions.size();
  // An index past the vertices reads as the origin here and is skipped in the sums, which keeps
  // both passes inside `positions` and `accum`.
  auto position = [&](std::uint64_t corner) {
    std::uint64_t v = mesh.indices[corner];
    return v < vertex_count ? mesh.positions[v] : Vec3{};
  };
  std::vector<Vec3> accum(vertex_count);
  std::vector<Vec3> face_normals;
  face_normals.reserve(sizes->size());
  std::uint64_t first = 0;
  for (std::uint16_t k : *sizes) {
    if (k < 3 || first + k > corner_count) {
      mesh.normals.reset();
      return;
    }
    // Fan sum from the first corner: twice the polygon's vector area.
    Vec3 p0 = position(first);
    Vec3 n{};
    for (std::uint64_t j = 2; j < k; ++j)
      n += mathlib::cross(position(first + j - 1) - p0, position(first + j) - p0);
    // Unit length makes a face count the same whatever its area.
    n = mathlib::normalize_or_zero(n);
    face_normals.push_back(n);
    for (std::uint64_t j = 0; j < k; ++j) {
      std::uint64_t v = mesh.indices[first + j];
      if (v < vertex_count) accum[v] += n;
    }
    first += k;
  }
  for (Vec3& a : accum) a = mathlib::normalize_or_zero(a);

  constexpr float kEpsilon = 1.1920929e-7f;
  std::vector<Vec3> normals;
  normals.reserve(corner_count);
  first = 0;
  for (std::size_t f = 0; f < sizes->size(); ++f) {
    std::uint16_t k = (*sizes)[f];
    for (std::uint64_t j = 0; j < k; ++j) {
      std::uint64_t v = mesh.indices[first + j];
      // Opposite faces around a vertex cancel; the corner then keeps its face's normal.
      bool usable = v < vertex_count && mathlib::dot(accum[v], accum[v]) > kEpsilon;
      normals.push_back(usable ? accum[v] : face_normals[f]);
    }
    first += k;
  }
  mesh.normals = std::move(normals);
}

}  // namespace scene_ir::mesh
