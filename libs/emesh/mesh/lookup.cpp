/*
 * Answers questions about one vertex by turning through the half-edges that leave it: from h, the
 * `next` of its twin is the following one. Both walks begin at the half-edge stored in `vertices`
 * and end on success, on return to that start, on a bad index or after `count` steps. The border
 * test does no walk and reads the stored half-edge alone, so it relies on the choice that
 * `adjust_outgoing_half_edge` makes.
 */
#include "emesh/mesh/lookup.hpp"

namespace emesh::mesh {

std::optional<std::uint32_t> find_half_edge(const HalfEdgeTopology& topology, std::uint32_t from,
                                            std::uint32_t to) {
  if (from >= topology.vertices.size()) return std::nullopt;
  const std::uint32_t start = topology.vertices[from];
  if (start == INVALID_INDEX) return std::nullopt;
  const std::size_t count = topology.halfedges.size();
  std::uint32_t h = start;
  for (std::size_t step = 0; step < count; ++step) {
    // The stored index or a `next` link may lie past the list, so h is tested before use. With
    // half-edges in pairs its twin is then past the list too, which ends the walk below.
    if (h < count && topology.halfedges[h].vertex == to) return h;
    std::uint32_t t = twin(h);
    if (t >= count) return std::nullopt;
    h = topology.halfedges[t].next;
    if (h == start) return std::nullopt;
  }
  return std::nullopt;
}

std::expected<void, TopologyBreak> adjust_outgoing_half_edge(HalfEdgeTopology& topology,
                                                             std::uint32_t vertex) {
  if (vertex >= topology.vertices.size()) return {};
  const std::uint32_t start = topology.vertices[vertex];
  if (start == INVALID_INDEX) return {};
  const std::size_t count = topology.halfedges.size();
  if (start >= count) return std::unexpected(TopologyBreak{TopologyBreak::Kind::HalfEdgeOutOfRange, vertex, start});
  std::uint32_t h = start;
  // A sound walk visits each half-edge leaving the vertex once, far fewer than
  // `count` steps; reaching the limit means the rotation never closes.
  for (std::size_t step = 0; step < count; ++step) {
    if (h < count && topology.halfedges[h].face == NO_FACE) {
      topology.vertices[vertex] = h;
      return {};
    }
    std::uint32_t t = twin(h);
    if (t >= count) return std::unexpected(TopologyBreak{TopologyBreak::Kind::HalfEdgeOutOfRange, vertex, h});
    h = topology.halfedges[t].next;
    if (h == start) return {};  // interior vertex: keeps its half-edge
  }
  return std::unexpected(TopologyBreak{TopologyBreak::Kind::WalkDoesNotClose, vertex, h});
}

std::optional<bool> vertex_is_boundary(const HalfEdgeTopology& topology, std::uint32_t vertex) {
  if (vertex >= topology.vertices.size()) return std::nullopt;
  const std::uint32_t h = topology.vertices[vertex];
  if (h == INVALID_INDEX) return true;
  if (h >= topology.halfedges.size()) return std::nullopt;
  return topology.halfedges[h].face == NO_FACE;
}

}  // namespace emesh::mesh
