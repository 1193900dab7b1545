/*
 * Decides which output vertex each triangle corner uses, splitting vertices whose corners are not
 * connected through properly paired edges. split_nonmanifold_corners checks the sizes and indices,
 * sorts the face edges so that walks of one edge lie together, and unites matching corners in a
 * DisjointSet. Once the sets are flattened, a pass in corner order numbers them.
 */
#include "scene-ir/mesh/connectivity.hpp"

#include <algorithm>
#include <limits>

namespace scene_ir::mesh {

DisjointSet::DisjointSet(std::uint32_t count) : parent_(count), rank_(count, 0) {
  for (std::uint32_t i = 0; i < count; ++i) parent_[i] = i;
}

// In a chain 3 -> 2 -> 1 -> 0, find(3) leaves 3 pointing at 1 and 2 at 0, so later searches are
// shorter. The root itself never changes.
std::uint32_t DisjointSet::find(std::uint32_t x) {
  while (parent_[x] != x) {
    const std::uint32_t up = parent_[x];
    parent_[x] = parent_[up];
    x = up;
  }
  return x;
}

// A rank grows only when two equal ones meet, so a root of rank r has at least 2^r elements; with
// 32-bit counts the rank fits easily in 8 bits.
void DisjointSet::unite(std::uint32_t x, std::uint32_t y) {
  const std::uint32_t rx = find(x);
  const std::uint32_t ry = find(y);
  if (rx == ry) return;
  if (rank_[rx] < rank_[ry]) {
    parent_[rx] = ry;
  } else {
    parent_[ry] = rx;
    if (rank_[rx] == rank_[ry]) ++rank_[rx];
  }
}

// find shortens paths only partly, so parents() is sure to list roots only after this and until
// the next unite.
void DisjointSet::flatten() {
  for (std::uint32_t c = 0; c < parent_.size(); ++c) parent_[c] = find(c);
}

std::string_view ConnectivityError::message() const {
  switch (kind) {
    case Kind::TooManyVertices:
      return "too many mesh vertices";
    case Kind::TooManyCorners:
      return "too many mesh corners";
    case Kind::FaceSizesMismatch:
      return "face sizes must cover all corners";
    case Kind::IndexOutOfRange:
      return "mesh index out of range";
  }
  return "mesh index out of range";
}

std::expected<CornerVertexMap, ConnectivityError> split_nonmanifold_corners(std::uint64_t vertex_count,
                                                                            std::uint64_t face_count,
                                                                            std::span<const std::uint32_t> indices) {
  using Kind = ConnectivityError::Kind;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
  if (vertex_count > kMax) return std::unexpected(ConnectivityError{Kind::TooManyVertices});
  if (indices.size() > kMax) return std::unexpected(ConnectivityError{Kind::TooManyCorners});
  if (face_count * 3 != indices.size()) return std::unexpected(ConnectivityError{Kind::FaceSizesMismatch});
  const auto corners = static_cast<std::uint32_t>(indices.size());
  const auto vertices = static_cast<std::uint32_t>(vertex_count);
  for (std::uint32_t v : indices) {
    if (v >= vertices) return std::unexpected(ConnectivityError{Kind::IndexOutOfRange});
  }

  // Every directed face edge (start corner e, end corner f), bucketed by the
  // smaller vertex id and, within a bucket, ordered by the larger id and then
  // by e. Consecutive walks of one undirected edge are then exactly the pairs
  // that meet in order of appearance: first with second, third with fourth.
  auto end_corner = [](std::uint32_t e) { return e % 3 == 2 ? e - 2 : e + 1; };
  // Counts go one slot up so that the running sum yields starts: bucket sizes 2, 1, 0 are stored
  // as 0, 2, 1, 0 and become 0, 2, 3, 3.
  std::vector<std::uint32_t> bucket_start(static_cast<std::size_t>(vertices) + 1, 0);
  for (std::uint32_t e = 0; e < corners; ++e) {
    ++bucket_start[std::min(indices[e], indices[end_corner(e)]) + 1];
  }
  for (std::uint32_t v = 0; v < vertices; ++v) bucket_start[v + 1] += bucket_start[v];
  struct Walk {
    std::uint32_t other;  // the larger vertex id
    std::uint32_t e;      // start corner
  };
  std::vector<Walk> walks(corners);
  {
    std::vector<std::uint32_t> fill(bucket_start.begin(), bucket_start.end() - 1);
    for (std::uint32_t e = 0; e < corners; ++e) {
      const std::uint32_t a = indices[e];
      const std::uint32_t b = indices[end_corner(e)];
      walks[fill[std::min(a, b)]++] = {std::max(a, b), e};
    }
  }

  DisjointSet sets(corners);
  for (std::uint32_t v = 0; v < vertices; ++v) {
    Walk* first = walks.data() + bucket_start[v];
    Walk* last = walks.data() + bucket_start[v + 1];
    // Buckets hold a vertex's few edges and already run in corner order.
    std::stable_sort(first, last, [](const Walk& x, const Walk& y) { return x.other < y.other; });
    for (Walk* w = first; w < last;) {
      Walk* run_end = w + 1;
      while (run_end < last && run_end->other == w->other) ++run_end;
      // Walks are used up in twos, even when a pair runs the same way and is not joined. With
      // three walks the last stays unpaired.
      for (; w + 1 < run_end; w += 2) {
        const std::uint32_t e = w[1].e;  // the later walk meets the waiting one
        const std::uint32_t f = end_corner(e);
        const std::uint32_t e0 = w[0].e;
        const std::uint32_t f0 = end_corner(e0);
        // Opposite directions: the waiting edge runs from this one's end to
        // its start.
        if (indices[e0] == indices[f] && indices[f0] == indices[e]) {
          // For faces (0, 1, 2) and (2, 1, 3), edge 1-2 gives e0 = 1, f0 = 2, e = 3, f = 4:
          // corners 3 and 2 join at vertex 2, corners 4 and 1 at vertex 1. A set therefore never
          // mixes source vertices.
          sets.unite(e, f0);
          sets.unite(f, e0);
        }
      }
      w = run_end;
    }
  }
  sets.flatten();

  CornerVertexMap map;
  map.corner_vertex.resize(corners);
  std::vector<std::uint8_t> used(vertices, 0);
  std::vector<std::uint32_t> group_vertex(corners, std::numeric_limits<std::uint32_t>::max());
  const std::span<const std::uint32_t> root = sets.parents();
  // Ascending order means a group is first met at its lowest corner. For faces (0, 1, 2) and (0,
  // 3, 4) with 5 vertices, corner 0 keeps vertex 0 and corner 3 gets new vertex 5, with
  // split_sources = {0}.
  for (std::uint32_t c = 0; c < corners; ++c) {
    const std::uint32_t r = root[c];
    if (group_vertex[r] == std::numeric_limits<std::uint32_t>::max()) {
      const std::uint32_t v = indices[c];
      if (!used[v]) {
        used[v] = 1;
        group_vertex[r] = v;
      } else {
        const std::uint64_t id = vertex_count + map.split_sources.size();
        // The largest 32-bit value marks a group without a vertex, so it cannot be given out as an
        // id.
        if (id > kMax - 1) return std::unexpected(ConnectivityError{Kind::TooManyVertices});
        map.split_sources.push_back(v);
        group_vertex[r] = static_cast<std::uint32_t>(id);
      }
    }
    map.corner_vertex[c] = group_vertex[r];
  }
  return map;
}

}  // namespace scene_ir::mesh
