/*
 * Adds faces to a half-edge mesh in two stages, checking first and writing afterwards. add_face
 * looks up each side of the loop, plans the re-linking of corners whose two existing edges are not
 * yet neighbours on the border, and returns any error before it touches the topology. It then
 * appends the lacking edges, queues the other next/prev changes in PendingLinks and applies them
 * together, so the border is read in its old state throughout.
 */
#include "emesh/mesh/add.hpp"

#include <array>
#include <limits>
#include <utility>

#include "emesh/mesh/lookup.hpp"

namespace emesh::mesh {
namespace {

using Link = std::pair<std::uint32_t, std::uint32_t>;  // set next(first) = second

// Links waiting to be applied: three per re-linked corner and at most three
// per corner afterwards, so six per corner bound them. Kept on the stack: a
// surface build adds a face per triangle.
struct PendingLinks {
  std::array<Link, 6 * kMaxFaceCorners> links;
  std::size_t count = 0;
  void push(std::uint32_t a, std::uint32_t b) { links[count++] = {a, b}; }
};

}  // namespace

std::uint32_t new_face(HalfEdgeTopology& topology) {
  auto id = static_cast<std::uint32_t>(topology.faces.size());
  topology.faces.push_back(0);
  return id;
}

std::expected<std::uint32_t, MeshTopologyError> add_face(HalfEdgeTopology& t, std::span<const std::uint32_t> loop) {
  const std::size_t n = loop.size();
  if (n < 3 || n > kMaxFaceCorners) return std::unexpected(MeshTopologyError::InvalidArguments);
  // Face ids live in the half-edges' signed face field.
  if (t.faces.size() >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    return std::unexpected(MeshTopologyError::InvalidArguments);
  }
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      if (loop[i] == loop[j]) return std::unexpected(MeshTopologyError::TopologyFaceNonUniqueVertices);
    }
  }

  auto& hes = t.halfedges;
  const std::size_t count = hes.size();
  std::array<std::uint32_t, kMaxFaceCorners> he{};
  std::array<bool, kMaxFaceCorners> is_new{};
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t v = loop[i];
    if (v >= t.vertices.size()) return std::unexpected(MeshTopologyError::InvalidHandle);
    // The check relies on a vertex with a free gap storing a border half-edge: one stored
    // half-edge that has a face is taken as proof that the corner is full.
    const std::uint32_t out = t.vertices[v];
    if (out != INVALID_INDEX) {
      if (out >= count) return std::unexpected(MeshTopologyError::InvalidHandle);
      if (hes[out].face != NO_FACE) return std::unexpected(MeshTopologyError::TopologyComplexVertex);
    }
    std::optional<std::uint32_t> h = find_half_edge(t, v, loop[(i + 1) % n]);
    if (h) {
      if (hes[*h].face != NO_FACE) return std::unexpected(MeshTopologyError::TopologyComplexEdge);
      he[i] = *h;
      is_new[i] = false;
    } else {
      he[i] = INVALID_INDEX;
      is_new[i] = true;
    }
  }

  auto in_range = [&](std::uint32_t h) { return h < count; };
  PendingLinks pending;

  // Two existing border edges meet at a corner but are not consecutive on the
  // border: the patch of border between them moves into a free gap around
  // the corner, so the new face can close the corner.
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t ii = (i + 1) % n;
    if (is_new[i] || is_new[ii]) continue;
    const std::uint32_t inner_prev = he[i];
    const std::uint32_t inner_next = he[ii];
    if (hes[inner_prev].next == inner_next) continue;
    std::uint32_t boundary_prev = twin(inner_next);
    std::size_t steps = 0;
    // Rotates over the half-edges ending at the corner, next then twin, until it meets another
    // border one. An out-of-range twin keeps the loop running, so the check at its top reports it
    // before it can serve as an index; the step limit ends a ring that never closes.
    do {
      if (!in_range(boundary_prev) || ++steps > count) return std::unexpected(MeshTopologyError::TopologyCorruption);
      const std::uint32_t next = hes[boundary_prev].next;
      if (!in_range(next)) return std::unexpected(MeshTopologyError::TopologyCorruption);
      boundary_prev = twin(next);
    } while (!in_range(boundary_prev) || hes[boundary_prev].face != NO_FACE || boundary_prev == inner_prev);
    const std::uint32_t boundary_next = hes[boundary_prev].next;
    if (boundary_next == inner_next) return std::unexpected(MeshTopologyError::TopologyFaceInvalidLinking);
    // The patch leaves its place between inner_prev and inner_next and is spliced in between
    // boundary_prev and boundary_next.
    const std::uint32_t patch_start = hes[inner_prev].next;
    const std::uint32_t patch_end = hes[inner_next].prev;
    pending.push(boundary_prev, patch_start);
    pending.push(patch_end, boundary_next);
    pending.push(inner_prev, inner_next);
  }

  // From here on nothing can fail.
  for (std::size_t i = 0; i < n; ++i) {
    if (is_new[i]) he[i] = add_edge_pair(t, loop[i], loop[(i + 1) % n]);
  }
  const std::uint32_t face = new_face(t);
  // From this start a triangle (a, b, c) is walked through the half-edges ending at a, b and c, so
  // to_triangle_arrays returns its corners in the order they were passed.
  t.faces[face] = he[n - 1];

  std::array<bool, kMaxFaceCorners> needs_adjust{};
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t ii = (i + 1) % n;
    const std::uint32_t x = loop[ii];
    const std::uint32_t inner_prev = he[i];
    const std::uint32_t inner_next = he[ii];
    const std::uint32_t outer_prev = twin(inner_next);
    const std::uint32_t outer_next = twin(inner_prev);
    if (is_new[i] && !is_new[ii]) {
      pending.push(hes[inner_next].prev, outer_next);
      t.vertices[x] = outer_next;
    } else if (!is_new[i] && is_new[ii]) {
      // Adding (2, 1, 3) beside (0, 1, 2): side 2-1 exists and 1-3 is new, so at vertex 1 the
      // outer half-edge 3-1 now leads to 1-0, which followed 2-1 before. With all corners done the
      // border runs 1-0, 0-2, 2-3, 3-1.
      const std::uint32_t boundary_next = hes[inner_prev].next;
      pending.push(outer_prev, boundary_next);
      t.vertices[x] = boundary_next;
    } else if (is_new[i] && is_new[ii]) {
      if (t.vertices[x] == INVALID_INDEX) {
        t.vertices[x] = outer_next;
        pending.push(outer_prev, outer_next);
      } else {
        // The vertex already has edges elsewhere: the new corner's outer half-edges go into the
        // gap just before its stored border half-edge, which stays the stored one.
        const std::uint32_t boundary_next = t.vertices[x];
        const std::uint32_t boundary_prev = hes[boundary_next].prev;
        pending.push(boundary_prev, outer_next);
        pending.push(outer_prev, boundary_next);
      }
    }
    if (is_new[i] || is_new[ii]) {
      pending.push(inner_prev, inner_next);
    } else {
      // The face takes inner_next, so a vertex that stored it needs another outgoing half-edge;
      // that step waits until the new links are in place.
      needs_adjust[ii] = t.vertices[x] == inner_next;
    }
    hes[inner_prev].face = static_cast<std::int32_t>(face);
  }

  for (std::size_t k = 0; k < pending.count; ++k) {
    const auto [a, b] = pending.links[k];
    hes[a].next = b;
    hes[b].prev = a;
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (needs_adjust[i]) (void)adjust_outgoing_half_edge(t, loop[i]);
  }
  return face;
}

}  // namespace emesh::mesh
