#pragma once

#include "emesh/mesh/topology.hpp"

#include <cstdint>
#include <expected>
#include <optional>

// Lookups that walk the half-edges around one vertex. Each walk takes at most
// as many steps as there are half-edges, so a corrupted topology whose walk
// never returns to its start ends instead of hanging. No allocation. Called on
// the thread that owns the topology.
namespace emesh::mesh {

/// The half-edge from vertex `from` to vertex `to`, or none when there is no
/// such edge, `from` is out of range or has no half-edge, or the walk meets a
/// half-edge index out of range.
std::optional<std::uint32_t> find_half_edge(const HalfEdgeTopology& topology, std::uint32_t from,
                                            std::uint32_t to);

/// Why `adjust_outgoing_half_edge` could not finish its walk.
struct TopologyBreak {
  enum class Kind : std::uint8_t {
    /// The walk met a half-edge index past the half-edge list.
    HalfEdgeOutOfRange,
    /// The walk did not come back to its start within the step limit.
    WalkDoesNotClose,
  };
  Kind kind;
  /// The vertex being adjusted.
  std::uint32_t vertex;
  /// The offending half-edge index (the last one reached).
  std::uint32_t half_edge;
};

/// Makes a boundary half-edge leaving `vertex` its stored outgoing half-edge
/// when there is one; an interior vertex keeps its half-edge. A vertex out of
/// range or without a half-edge is left alone (success). A broken walk leaves
/// the vertex unchanged and is reported as a `TopologyBreak`.
std::expected<void, TopologyBreak> adjust_outgoing_half_edge(HalfEdgeTopology& topology,
                                                             std::uint32_t vertex);

/// Whether `vertex` lies on the border: true for an isolated vertex, else
/// whether its stored half-edge is a boundary half-edge (right as long as the
/// border invariant is kept). None for a vertex out of range or a stored
/// half-edge out of range.
std::optional<bool> vertex_is_boundary(const HalfEdgeTopology& topology, std::uint32_t vertex);

}  // namespace emesh::mesh
