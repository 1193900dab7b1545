#include "emesh/mesh/data.hpp"

#include <array>

#include "emesh/mesh/add.hpp"

namespace emesh::mesh {

std::uint32_t TopologyMeshData::add_vertex(mathlib::Vec3 position) {
  auto id = static_cast<std::uint32_t>(topology.vertices.size());
  topology.vertices.push_back(INVALID_INDEX);
  positions.resize(topology.vertices.size());
  positions[id] = position;
  return id;
}

std::expected<std::uint32_t, MeshTopologyError> TopologyMeshData::add_triangle(std::uint32_t a, std::uint32_t b,
                                                                               std::uint32_t c) {
  const std::array<std::uint32_t, 3> loop{a, b, c};
  auto face = add_face(topology, loop);
  if (face) resize_halfedge_attributes();
  return face;
}

void TopologyMeshData::resize_halfedge_attributes() {
  const std::size_t halfedges = topology.halfedges.size();
  seam_flags.resize(halfedges / 2, 0);
  uvs.resize(halfedges, kDefaultUv);
  normals.resize(halfedges, kDefaultNormal);
  tangents.resize(halfedges, kDefaultTangent);
}

std::vector<std::uint32_t> face_loop(const HalfEdgeTopology& topology, std::uint32_t start) {
  std::vector<std::uint32_t> loop;
  const std::size_t count = topology.halfedges.size();
  if (start >= count) return loop;
  loop.reserve(4);
  std::uint32_t h = start;
  do {
    loop.push_back(h);
    h = topology.halfedges[h].next;
  } while (h != start && h < count && loop.size() <= count);
  return loop;
}

TriangleArrays to_triangle_arrays(TopologyMeshData&& data) {
  TriangleArrays out;
  const HalfEdgeTopology& t = data.topology;
  const std::size_t count = t.halfedges.size();
  const std::size_t vertex_count = data.positions.size();
  out.indices.reserve(t.faces.size() * 3);
  out.uvs.reserve(t.faces.size() * 3);
  out.normals.reserve(t.faces.size() * 3);
  out.tangents.reserve(t.faces.size() * 3);
  for (std::uint32_t start : t.faces) {
    // A triangle's loop is start, next, next of next, back to start.
    if (start >= count) continue;
    const std::uint32_t q1 = t.halfedges[start].next;
    if (q1 >= count) continue;
    const std::uint32_t q2 = t.halfedges[q1].next;
    if (q2 >= count || q2 == start || t.halfedges[q2].next != start) continue;
    const std::array<std::uint32_t, 3> q{start, q1, q2};
    bool in_range = true;
    for (std::uint32_t h : q) in_range = in_range && t.halfedges[h].vertex < vertex_count;
    if (!in_range) continue;
    const mathlib::Vec3 p0 = data.positions[t.halfedges[q[0]].vertex];
    const mathlib::Vec3 p1 = data.positions[t.halfedges[q[1]].vertex];
    const mathlib::Vec3 p2 = data.positions[t.halfedges[q[2]].vertex];
    const mathlib::Vec3 face_normal = mathlib::normalize_or_zero(mathlib::cross(p1 - p0, p2 - p0));
    for (std::uint32_t h : q) {
      out.indices.push_back(t.halfedges[h].vertex);
      out.uvs.push_back(h < data.uvs.size() ? data.uvs[h] : kDefaultUv);
      const mathlib::Vec3 n = h < data.normals.size() ? data.normals[h] : kDefaultNormal;
      out.normals.push_back(mathlib::dot(n, n) > 1.1920929e-7f ? n : face_normal);
      out.tangents.push_back(h < data.tangents.size() ? data.tangents[h] : kDefaultTangent);
    }
  }
  out.positions = std::move(data.positions);
  data = TopologyMeshData{};
  return out;
}

}  // namespace emesh::mesh
