/*
 * Builds a half-edge mesh with its attributes and turns the result into flat triangle arrays.
 * Vertices come first, since add_triangle refers to them by id; each triangle that is accepted
 * then extends the attribute arrays to match the topology. Once the corners are filled,
 * to_triangle_arrays checks each face, counts the ones it keeps, and writes them out in a second
 * parallel pass.
 */
#include "emesh/mesh/data.hpp"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>

#include "emesh/mesh/add.hpp"

namespace emesh::mesh {

std::uint32_t TopologyMeshData::add_vertex(mathlib::Vec3 position) {
  auto id = static_cast<std::uint32_t>(topology.vertices.size());
  // INVALID_INDEX marks a vertex without edges; add_face tests for it when it links the first
  // corner there.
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

// Existing entries are left alone, so corner values already written survive later triangles. A
// triangle sharing one edge with the mesh adds two edges: two seam flags and four entries in each
// per-half-edge array.
void TopologyMeshData::resize_halfedge_attributes() {
  // A face adds at most a few edges: appending them one by one costs less
  // than a fill-resize per face.
  const std::size_t halfedges = topology.halfedges.size();
  while (seam_flags.size() < halfedges / 2) seam_flags.push_back(0);
  while (uvs.size() < halfedges) uvs.push_back(kDefaultUv);
  while (normals.size() < halfedges) normals.push_back(kDefaultNormal);
  while (tangents.size() < halfedges) tangents.push_back(kDefaultTangent);
}

std::vector<std::uint32_t> face_loop(const HalfEdgeTopology& topology, std::uint32_t start) {
  std::vector<std::uint32_t> loop;
  const std::size_t count = topology.halfedges.size();
  if (start >= count) return loop;
  loop.reserve(4);
  std::uint32_t h = start;
  do {
    loop.push_back(h);
    // The size test lets a walk that never closes reach count + 1 entries, one more than a closed
    // loop can have.
    h = topology.halfedges[h].next;
  } while (h != start && h < count && loop.size() <= count);
  return loop;
}

TriangleArrays to_triangle_arrays(TopologyMeshData&& data) {
  const HalfEdgeTopology& t = data.topology;
  const std::size_t count = t.halfedges.size();
  const std::size_t vertex_count = data.positions.size();
  const std::size_t face_count = t.faces.size();

  // A face's loop as three half-edges, or false when it is not a triangle
  // or leaves the lists.
  auto triangle_of = [&](std::size_t f, std::array<std::uint32_t, 3>& q) {
    const std::uint32_t start = t.faces[f];
    if (start >= count) return false;
    const std::uint32_t q1 = t.halfedges[start].next;
    if (q1 >= count) return false;
    const std::uint32_t q2 = t.halfedges[q1].next;
    // The test q2 == start rejects loops of one or two half-edges, the last test those of four or
    // more.
    if (q2 >= count || q2 == start || t.halfedges[q2].next != start) return false;
    q = {start, q1, q2};
    for (std::uint32_t h : q)
      if (t.halfedges[h].vertex >= vertex_count) return false;
    return true;
  };

  // Kept faces counted per fixed chunk, then every chunk writes its own
  // range: the arrays are filled in parallel, the same whatever the pool.
  constexpr std::size_t kChunk = 1 << 14;
  const std::size_t chunks = (face_count + kChunk - 1) / kChunk;
  std::vector<std::size_t> first(chunks + 1, 0);
  tbb::parallel_for(std::size_t{0}, chunks, [&](std::size_t c) {
    std::array<std::uint32_t, 3> q{};
    std::size_t kept = 0;
    for (std::size_t f = c * kChunk; f < std::min(face_count, (c + 1) * kChunk); ++f) kept += triangle_of(f, q);
    // Each task writes only its own slot, so no lock is needed; slot 0 stays 0 for the running
    // sum. With 40000 faces, all kept, the three chunks count 16384, 16384 and 7232, and the sums
    // become 0, 16384, 32768, 40000, so chunk 1 starts at corner 49152.
    first[c + 1] = kept;
  });
  for (std::size_t c = 0; c < chunks; ++c) first[c + 1] += first[c];

  TriangleArrays out;
  const std::size_t corners = 3 * first[chunks];
  out.indices.resize(corners);
  out.uvs.resize(corners);
  out.normals.resize(corners);
  out.tangents.resize(corners);
  tbb::parallel_for(std::size_t{0}, chunks, [&](std::size_t c) {
    std::array<std::uint32_t, 3> q{};
    std::size_t corner = 3 * first[c];
    for (std::size_t f = c * kChunk; f < std::min(face_count, (c + 1) * kChunk); ++f) {
      // Must skip exactly the faces the counting pass skipped, or a chunk would write into its
      // neighbour's range; the mesh therefore stays unchanged between the passes.
      if (!triangle_of(f, q)) continue;
      const mathlib::Vec3 p0 = data.positions[t.halfedges[q[0]].vertex];
      const mathlib::Vec3 p1 = data.positions[t.halfedges[q[1]].vertex];
      const mathlib::Vec3 p2 = data.positions[t.halfedges[q[2]].vertex];
      const mathlib::Vec3 face_normal = mathlib::normalize_or_zero(mathlib::cross(p1 - p0, p2 - p0));
      for (std::uint32_t h : q) {
        out.indices[corner] = t.halfedges[h].vertex;
        out.uvs[corner] = h < data.uvs.size() ? data.uvs[h] : kDefaultUv;
        const mathlib::Vec3 n = h < data.normals.size() ? data.normals[h] : kDefaultNormal;
        // A corner whose normal was never filled still holds the zero default and so gets the face
        // normal.
        out.normals[corner] = mathlib::dot(n, n) > 1.1920929e-7f ? n : face_normal;
        out.tangents[corner] = h < data.tangents.size() ? data.tangents[h] : kDefaultTangent;
        ++corner;
      }
    }
  });
  // Moved only now, because the tasks above read the positions; the reset then leaves the caller's
  // mesh empty.
  out.positions = std::move(data.positions);
  data = TopologyMeshData{};
  return out;
}

}  // namespace emesh::mesh
