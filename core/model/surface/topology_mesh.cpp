/*
 * Converts an indexed triangle mesh to half-edge form and back. `build` runs in a fixed order:
 * check the source, group its corners, add all vertices, insert the triangles one by one while
 * copying corner attributes onto half-edges, and mark seams last. Everything is addressed by
 * corner number 3t + k, which ties a half-edge back to its source data. The way back moves the
 * arrays out, so the object is spent afterwards.
 */
#include "core/model/surface/topology_mesh.hpp"

#include <cstdio>
#include <string>

#include "emesh-uv/seam.hpp"
#include "scene-ir/mesh/connectivity.hpp"

namespace core::model::surface {

std::expected<TopologyMesh, SurfaceMeshError> TopologyMesh::build(const TriangleMesh& mesh) {
  if (auto checked = check_source_mesh(mesh); !checked) return std::unexpected(checked.error());
  const std::span<const std::uint32_t> indices = mesh.indices.span();
  const std::size_t triangles = indices.size() / 3;
  auto grouping = scene_ir::mesh::split_nonmanifold_corners(mesh.positions.size(), triangles, indices);
  if (!grouping) {
    using CK = scene_ir::mesh::ConnectivityError::Kind;
    using K = SurfaceMeshError::Kind;
    switch (grouping.error().kind) {
      case CK::TooManyVertices:
        return std::unexpected(SurfaceMeshError{K::TooManyVertices});
      case CK::TooManyCorners:
        return std::unexpected(SurfaceMeshError{K::TooManyCorners});
      case CK::FaceSizesMismatch:
        return std::unexpected(SurfaceMeshError{K::IndexCountNotTriangles});
      case CK::IndexOutOfRange:
        return std::unexpected(SurfaceMeshError{K::IndexOutOfRange});
    }
  }
  // One vertex number per corner, in split numbering. It refers into `grouping`, which must live
  // until the last triangle is inserted.
  const std::vector<std::uint32_t>& corner_vertex = grouping->corner_vertex;

  TopologyMesh out;
  emesh::mesh::TopologyMeshData& d = out.data;
  const std::size_t vertex_count = mesh.positions.size() + grouping->split_sources.size();
  d.topology.vertices.reserve(vertex_count);
  d.positions.reserve(vertex_count);
  // A closed mesh has 3 half-edges per triangle (fewer than that only with
  // borders): room for that avoids regrowing the largest arrays.
  const std::size_t halfedges = 3 * triangles + 6;
  d.topology.halfedges.reserve(halfedges);
  d.topology.faces.reserve(triangles);
  d.seam_flags.reserve(halfedges / 2);
  d.uvs.reserve(halfedges);
  d.normals.reserve(halfedges);
  d.tangents.reserve(halfedges);
  out.face_source_triangle.reserve(triangles);
  for (const mathlib::Vec3& p : mesh.positions.span()) d.add_vertex(p);
  // The copies must follow the source vertices, because `corner_vertex` counts them that way: with
  // 100 source vertices, copy 0 is vertex 100.
  for (std::uint64_t s : grouping->split_sources) d.add_vertex(mesh.positions[s]);

  for (std::uint32_t t = 0; t < triangles; ++t) {
    const std::uint32_t c0 = 3 * t;
    auto face = d.add_triangle(corner_vertex[c0], corner_vertex[c0 + 1], corner_vertex[c0 + 2]);
    if (!face) {
      const std::string line = "[TopologyMesh] skipped source triangle " + std::to_string(t) +
                               " while building topology mesh: " + std::string(emesh::mesh::error_name(face.error())) +
                               "\n";
      std::fputs(line.c_str(), stderr);
      continue;
    }
    const std::uint32_t f = *face;
    // The table is indexed by the returned face number, not by t, since the two can differ once a
    // triangle is skipped. Growth fills gaps with the "none" value.
    if (f >= out.face_source_triangle.size()) out.face_source_triangle.resize(f + 1, UINT32_MAX);
    out.face_source_triangle[f] = t;
    const std::uint32_t start = d.topology.faces[f];
    std::uint32_t h = start;
    // The loop may start at a different corner than c0, so each half-edge finds its corner by
    // vertex. The comparison needs split numbers, not `indices`; the last case needs no test, as
    // only c0 + 2 remains.
    do {
      const std::uint32_t x = d.topology.halfedges[h].vertex;
      const std::uint32_t c = corner_vertex[c0] == x ? c0 : (corner_vertex[c0 + 1] == x ? c0 + 1 : c0 + 2);
      d.uvs[h] = mesh.uvs[c];
      d.normals[h] = mesh.normals[c];
      d.tangents[h] = mesh.tangents[c];
      h = d.topology.halfedges[h].next;
    } while (h != start);
  }
  // Runs after the loop because seams depend on the UVs it has just filled in.
  emesh_uv::mark_uv_seams(d);
  return out;
}

TriangleMesh TopologyMesh::to_triangle_mesh() && {
  emesh::mesh::TriangleArrays arrays = emesh::mesh::to_triangle_arrays(std::move(data));
  // The table describes faces that were just consumed, so it is emptied with them.
  face_source_triangle.clear();
  TriangleMesh mesh;
  mesh.positions = SharedArray<mathlib::Vec3>(std::move(arrays.positions));
  mesh.indices = SharedArray<std::uint32_t>(std::move(arrays.indices));
  mesh.uvs = SharedArray<mathlib::Vec2>(std::move(arrays.uvs));
  mesh.normals = SharedArray<mathlib::Vec3>(std::move(arrays.normals));
  mesh.tangents = SharedArray<mathlib::Vec4>(std::move(arrays.tangents));
  return mesh;
}

}  // namespace core::model::surface
