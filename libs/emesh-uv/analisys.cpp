/*
 * Labels source triangles by the connected part of the mesh they lie in. One flood fill runs twice
 * over the faces, first across all shared edges, then stopping at seam edges, and both numberings
 * are carried from faces to triangles. The seam flags must be up to date before the call.
 */
#include "emesh-uv/analisys.hpp"

#include <vector>

namespace emesh_uv {
namespace {

using emesh::mesh::NO_FACE;
using emesh::mesh::twin;

// Numbers the faces by flood fill over their loops, crossing edge e only
// when `crosses(e)`; ids count up in the order of each part's lowest face.
template <typename Crosses>
std::vector<std::uint32_t> flood_fill(const emesh::mesh::HalfEdgeTopology& t, Crosses crosses) {
  const std::size_t face_count = t.faces.size();
  const std::size_t count = t.halfedges.size();
  std::vector<std::uint32_t> id(face_count, 0);
  std::vector<std::uint8_t> visited(face_count, 0);
  std::vector<std::uint32_t> stack;
  std::uint32_t next_id = 0;
  for (std::uint32_t f = 0; f < face_count; ++f) {
    if (visited[f]) continue;
    // A face is marked when it is pushed, not when popped, so it enters the stack only once.
    visited[f] = 1;
    stack.push_back(f);
    while (!stack.empty()) {
      const std::uint32_t g = stack.back();
      stack.pop_back();
      id[g] = next_id;
      const std::uint32_t start = t.faces[g];
      std::uint32_t h = start;
      // The step limit ends a walk whose next links never come back to start; an index outside the
      // list ends it too.
      for (std::size_t step = 0; step < count && h < count; ++step) {
        const std::int32_t neighbour = t.halfedges[twin(h)].face;
        if (neighbour != NO_FACE && static_cast<std::size_t>(neighbour) < face_count && !visited[neighbour] &&
            crosses(h / 2)) {
          visited[neighbour] = 1;
          stack.push_back(static_cast<std::uint32_t>(neighbour));
        }
        h = t.halfedges[h].next;
        if (h == start) break;
      }
    }
    ++next_id;
  }
  return id;
}

}  // namespace

std::vector<std::array<std::uint32_t, 2>> label_islands(const emesh::mesh::TopologyMeshData& data,
                                                        std::span<const std::uint32_t> face_source_triangle,
                                                        std::uint32_t triangle_count) {
  const auto& t = data.topology;
  const std::vector<std::uint32_t> component = flood_fill(t, [](std::size_t) { return true; });
  // An edge beyond the end of the flags counts as open.
  const std::vector<std::uint32_t> island =
      flood_fill(t, [&](std::size_t e) { return e >= data.seam_flags.size() || data.seam_flags[e] == 0; });
  const auto face_count = static_cast<std::uint32_t>(t.faces.size());
  std::vector<std::array<std::uint32_t, 2>> labels(triangle_count);
  // Real ids stay below the face count, so these cannot collide: with 10 faces, triangle 3 starts
  // as 13.
  for (std::uint32_t s = 0; s < triangle_count; ++s) labels[s] = {face_count + s, face_count + s};
  for (std::uint32_t f = 0; f < face_count && f < face_source_triangle.size(); ++f) {
    const std::uint32_t s = face_source_triangle[f];
    if (s < triangle_count) labels[s] = {island[f], component[f]};
  }
  return labels;
}

}  // namespace emesh_uv
