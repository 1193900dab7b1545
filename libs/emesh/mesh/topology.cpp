/*
 * Grows the half-edge list two entries at a time, which keeps the pair layout that `twin` computes
 * with.
 */
#include "emesh/mesh/topology.hpp"

namespace emesh::mesh {

std::uint32_t add_edge_pair(HalfEdgeTopology& topology, std::uint32_t from, std::uint32_t to) {
  auto first = static_cast<std::uint32_t>(topology.halfedges.size());
  topology.halfedges.push_back({NO_FACE, to, first, first});
  topology.halfedges.push_back({NO_FACE, from, first + 1, first + 1});
  return first;
}

}  // namespace emesh::mesh
