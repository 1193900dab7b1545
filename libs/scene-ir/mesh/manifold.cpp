#include "scene-ir/mesh/manifold.hpp"

#include <algorithm>
#include <deque>
#include <limits>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

// Sections: edge map; vertex copies; the repair.

namespace scene_ir::mesh {

namespace {

// ---- edge map -------------------------------------------------------------------

struct EdgeUse {
  std::uint64_t face;
  bool forward;  // the face walks the edge from the smaller to the larger vertex
};

struct PairHash {
  std::size_t operator()(const std::pair<std::uint64_t, std::uint64_t>& p) const {
    return std::hash<std::uint64_t>{}(p.first * 0x9E3779B97F4A7C15ull ^ p.second);
  }
};

using Edge = std::pair<std::uint64_t, std::uint64_t>;  // (smaller, larger) vertex

// Every undirected edge with the faces that walk it, in face order. Built by
// sorting rather than hashing: one allocation for all edges instead of one
// per edge.
struct EdgeMap {
  struct Entry {
    Edge edge;
    std::size_t begin, end;  // range in `uses`
  };
  std::vector<Entry> entries;
  std::vector<EdgeUse> uses;

  std::span<const EdgeUse> uses_of(const Entry& e) const {
    return std::span<const EdgeUse>(uses).subspan(e.begin, e.end - e.begin);
  }
};

EdgeMap build_edge_map(const IrMesh& mesh) {
  struct Walk {
    Edge edge;
    std::uint64_t face;
    bool forward;
  };
  std::vector<Walk> walks;
  walks.reserve(mesh.indices.size());
  std::uint64_t first = 0;
  for (std::uint64_t f = 0; f < mesh.face_sizes.size(); ++f) {
    std::uint64_t k = mesh.face_sizes[f];
    for (std::uint64_t j = 0; j < k; ++j) {
      std::uint64_t a = mesh.indices[first + j];
      std::uint64_t b = mesh.indices[first + (j + 1) % k];
      if (a != b) walks.push_back({{std::min(a, b), std::max(a, b)}, f, a < b});
    }
    first += k;
  }
  // Stable: walks of one edge stay in visiting order.
  std::stable_sort(walks.begin(), walks.end(), [](const Walk& x, const Walk& y) { return x.edge < y.edge; });
  EdgeMap map;
  map.uses.reserve(walks.size());
  for (std::size_t i = 0; i < walks.size();) {
    EdgeMap::Entry entry{walks[i].edge, map.uses.size(), 0};
    for (; i < walks.size() && walks[i].edge == entry.edge; ++i) {
      // A face walking one edge twice counts once, in its later direction.
      if (map.uses.size() > entry.begin && map.uses.back().face == walks[i].face) {
        map.uses.back().forward = walks[i].forward;
      } else {
        map.uses.push_back({walks[i].face, walks[i].forward});
      }
    }
    entry.end = map.uses.size();
    map.entries.push_back(entry);
  }
  return map;
}

bool is_bad(std::span<const EdgeUse> uses) {
  return uses.size() >= 3 || (uses.size() == 2 && uses[0].forward == uses[1].forward);
}

// ---- vertex copies ----------------------------------------------------------------

// Appends copies of `sources` (position, and colour when present) in order;
// returns the index of the first copy.
std::uint64_t append_vertex_copies(IrMesh& mesh, const std::vector<std::uint64_t>& sources) {
  std::uint64_t first = mesh.positions.size();
  for (std::uint64_t v : sources) {
    mesh.positions.push_back(mesh.positions[v]);
    if (mesh.colors) mesh.colors->push_back((*mesh.colors)[v]);
  }
  return first;
}

// Gives every corner of face f whose (vertex, key(f)) pair is listed the copy
// made for that pair. `pairs` is sorted; copies are appended in that order.
template <typename KeyOfFace>
void split_vertices(IrMesh& mesh, const std::vector<std::pair<std::uint64_t, std::uint64_t>>& pairs,
                    KeyOfFace key_of_face) {
  std::vector<std::uint64_t> sources;
  sources.reserve(pairs.size());
  for (const auto& p : pairs) sources.push_back(p.first);
  std::uint64_t first_copy = append_vertex_copies(mesh, sources);
  std::unordered_map<Edge, std::uint64_t, PairHash> copy_of;
  copy_of.reserve(pairs.size());
  for (std::uint64_t i = 0; i < pairs.size(); ++i) copy_of[pairs[i]] = first_copy + i;
  std::uint64_t first = 0;
  for (std::uint64_t f = 0; f < mesh.face_sizes.size(); ++f) {
    std::uint64_t k = mesh.face_sizes[f];
    for (std::uint64_t j = 0; j < k; ++j) {
      auto it = copy_of.find({mesh.indices[first + j], key_of_face(f)});
      if (it != copy_of.end()) mesh.indices[first + j] = it->second;
    }
    first += k;
  }
}

}  // namespace

// ---- the repair -------------------------------------------------------------------

void fix_non_manifold(IrMesh& mesh) {
  if (mesh.indices.empty()) return;
  // Copying a vertex that does not exist would read past the position list.
  if (!mesh.is_valid()) return;

  EdgeMap edges = build_edge_map(mesh);
  std::unordered_set<std::uint64_t> bad_vertices;
  for (const auto& entry : edges.entries) {
    if (!is_bad(edges.uses_of(entry))) continue;
    bad_vertices.insert(entry.edge.first);
    bad_vertices.insert(entry.edge.second);
  }
  if (bad_vertices.empty()) return;

  // Faces joined across good interior edges form components, numbered by
  // their lowest face.
  const std::uint64_t face_count = mesh.face_sizes.size();
  std::vector<std::vector<std::uint64_t>> adjacent(face_count);
  for (const auto& entry : edges.entries) {
    std::span<const EdgeUse> uses = edges.uses_of(entry);
    if (uses.size() != 2 || uses[0].forward == uses[1].forward) continue;
    adjacent[uses[0].face].push_back(uses[1].face);
    adjacent[uses[1].face].push_back(uses[0].face);
  }
  for (auto& list : adjacent) {
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
  }
  constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();
  std::vector<std::uint64_t> component(face_count, kNone);
  std::uint64_t next_component = 0;
  std::deque<std::uint64_t> queue;
  for (std::uint64_t f = 0; f < face_count; ++f) {
    if (component[f] != kNone) continue;
    component[f] = next_component;
    queue.push_back(f);
    while (!queue.empty()) {
      std::uint64_t g = queue.front();
      queue.pop_front();
      for (std::uint64_t h : adjacent[g]) {
        if (component[h] != kNone) continue;
        component[h] = next_component;
        queue.push_back(h);
      }
    }
    ++next_component;
  }

  // Phase 1: at a bad vertex, each component but the lowest gets its own copy.
  std::unordered_map<std::uint64_t, std::vector<std::uint64_t>> components_at;
  std::uint64_t first = 0;
  for (std::uint64_t f = 0; f < face_count; ++f) {
    for (std::uint64_t j = 0; j < mesh.face_sizes[f]; ++j) {
      std::uint64_t v = mesh.indices[first + j];
      if (bad_vertices.contains(v)) components_at[v].push_back(component[f]);
    }
    first += mesh.face_sizes[f];
  }
  std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
  for (auto& [v, list] : components_at) {
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    for (std::size_t i = 1; i < list.size(); ++i) pairs.push_back({v, list[i]});
  }
  if (!pairs.empty()) {
    std::sort(pairs.begin(), pairs.end());
    split_vertices(mesh, pairs, [&](std::uint64_t f) { return component[f]; });
  }

  // Phase 2: every face still on a bad edge gets private copies of its ends.
  edges = build_edge_map(mesh);
  std::unordered_set<Edge, PairHash> face_pairs;
  for (const auto& entry : edges.entries) {
    if (!is_bad(edges.uses_of(entry))) continue;
    for (const EdgeUse& use : edges.uses_of(entry)) {
      face_pairs.insert({entry.edge.first, use.face});
      face_pairs.insert({entry.edge.second, use.face});
    }
  }
  if (face_pairs.empty()) return;
  pairs.assign(face_pairs.begin(), face_pairs.end());
  std::sort(pairs.begin(), pairs.end());
  split_vertices(mesh, pairs, [](std::uint64_t f) { return f; });
}

}  // namespace scene_ir::mesh
