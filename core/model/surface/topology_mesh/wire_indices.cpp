/*
 * Builds line lists whose entries are corner numbers rather than vertex numbers, so both lists fit
 * data stored per corner. The mesh list drops repeated edges with a counting sort by smaller
 * vertex, then a small sort inside each bucket. The UV list keeps all three edges of every
 * triangle, which gives each triangle a fixed output place and lets the work run in parallel.
 */
#include "core/model/surface/topology_mesh/wire_indices.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>

namespace core::model::surface {

std::vector<std::uint32_t> build_wire_indices(std::span<const std::uint32_t> indices, std::uint32_t vertex_count) {
  const std::size_t pairs = indices.size() / 3 * 3;
  // Pair p = 3t + k joins corners 3t + k and 3t + (k + 1) % 3.
  auto second_corner = [](std::size_t p) { return p % 3 == 2 ? p - 2 : p + 1; };

  // Pairs bucketed by their smaller vertex, each bucket in pair order; the
  // first pair of each (smaller, larger) key is kept. Equivalent to a set of
  // keys filled in pair order, without a hash table.
  std::vector<std::uint32_t> bucket_start(static_cast<std::size_t>(vertex_count) + 1, 0);
  for (std::size_t p = 0; p < pairs; ++p) {
    const std::uint32_t a = indices[p];
    const std::uint32_t b = indices[second_corner(p)];
    if (a != b) ++bucket_start[std::min(a, b) + 1];
  }
  // Counts were stored one slot late, so this sum turns them into bucket starts. Triangles (0, 1,
  // 2) and (2, 1, 3) give counts 2, 3, 1, 0 and starts 0, 2, 5, 6, 6.
  for (std::uint32_t v = 0; v < vertex_count; ++v) bucket_start[v + 1] += bucket_start[v];
  struct Entry {
    std::uint32_t other;
    std::uint32_t pair;
  };
  std::vector<Entry> entries(bucket_start[vertex_count]);
  // Write positions are a copy, because the starts are needed again as bucket bounds.
  std::vector<std::uint32_t> fill(bucket_start.begin(), bucket_start.end() - 1);
  for (std::size_t p = 0; p < pairs; ++p) {
    const std::uint32_t a = indices[p];
    const std::uint32_t b = indices[second_corner(p)];
    if (a != b) entries[fill[std::min(a, b)]++] = {std::max(a, b), static_cast<std::uint32_t>(p)};
  }
  std::vector<std::uint8_t> keep(pairs, 0);
  for (std::uint32_t v = 0; v < vertex_count; ++v) {
    Entry* first = entries.data() + bucket_start[v];
    Entry* last = entries.data() + bucket_start[v + 1];
    // Stability keeps equal keys in pair order, so the first of a group is the earliest pair. In
    // the example, pairs 1 and 3 both join vertices 1 and 2, and pair 3 is dropped.
    std::stable_sort(first, last, [](const Entry& x, const Entry& y) { return x.other < y.other; });
    for (Entry* e = first; e < last; ++e) {
      if (e == first || e[-1].other != e->other) keep[e->pair] = 1;
    }
  }
  std::vector<std::uint32_t> out;
  out.reserve(2 * std::count(keep.begin(), keep.end(), std::uint8_t{1}));
  // Walking pairs instead of buckets restores the order of first appearance: the example yields 0
  // 1, 1 2, 2 0, 4 5, 5 3.
  for (std::size_t p = 0; p < pairs; ++p) {
    if (!keep[p]) continue;
    out.push_back(static_cast<std::uint32_t>(p));
    out.push_back(static_cast<std::uint32_t>(second_corner(p)));
  }
  return out;
}

std::vector<std::uint32_t> build_uv_wire_indices(std::uint32_t triangle_count) {
  std::vector<std::uint32_t> out(std::size_t{6} * triangle_count);
  // Each triangle writes only its own six slots, so no locking is needed. Ranges of 16384
  // triangles or fewer are not split further.
  tbb::parallel_for(tbb::blocked_range<std::uint32_t>(0, triangle_count, 1 << 14),
                    [&](const tbb::blocked_range<std::uint32_t>& r) {
                      for (std::uint32_t t = r.begin(); t != r.end(); ++t) {
                        const std::uint32_t c = 3 * t;
                        std::uint32_t* o = out.data() + std::size_t{6} * t;
                        o[0] = c;
                        o[1] = c + 1;
                        o[2] = c + 1;
                        o[3] = c + 2;
                        o[4] = c + 2;
                        o[5] = c;
                      }
                    });
  return out;
}

}  // namespace core::model::surface
