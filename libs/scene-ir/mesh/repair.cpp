/*
 * Rebuilds a mesh face by face: neighbouring repeats of a vertex are dropped, an outline walked
 * several times is cut to one walk, and a face that still visits a vertex twice, or whose dropped
 * corners disagreed, is triangulated. Results go through the writer, which skips a face when its
 * key set already holds the same outline in either direction. Positions and colours are copied
 * whole, so vertex numbers stay the same while the per-corner and per-face arrays are refilled.
 * The input's arrays must be consistent, because the walk over faces does no range checks of its
 * own.
 */
#include "scene-ir/mesh/repair.hpp"

#include "mathlib/utils/tessellation/contour.hpp"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <unordered_set>
#include <vector>

// Sections: corner comparison; face repair (outline keys, the face writer,
// the walk over faces).

namespace scene_ir::mesh {

namespace {

[[noreturn]] void die_out_of_range() {
  std::fputs("corners_equal: corner out of range\n", stderr);
  std::abort();
}

template <typename T>
void check_corner(const std::optional<std::vector<T>>& list, std::uint64_t c) {
  if (list && c >= list->size()) die_out_of_range();
}

}  // namespace

bool corners_equal(const IrMesh& mesh, std::uint64_t a, std::uint64_t b) {
  // All range checks run before the first comparison, so a bad corner aborts even if the vertices
  // differ.
  if (a >= mesh.indices.size() || b >= mesh.indices.size()) die_out_of_range();
  check_corner(mesh.uvs, a), check_corner(mesh.uvs, b);
  check_corner(mesh.normals, a), check_corner(mesh.normals, b);
  check_corner(mesh.tangents, a), check_corner(mesh.tangents, b);
  // Colours need no comparison, as they belong to the vertex.
  if (mesh.indices[a] != mesh.indices[b]) return false;
  // Component-wise float equality: NaN matches nothing, +0 matches -0.
  if (mesh.uvs) {
    const auto& u = *mesh.uvs;
    if (!(u[a].x == u[b].x && u[a].y == u[b].y)) return false;
  }
  if (mesh.normals) {
    const auto& n = *mesh.normals;
    if (!(n[a].x == n[b].x && n[a].y == n[b].y && n[a].z == n[b].z)) return false;
  }
  if (mesh.tangents) {
    const auto& t = *mesh.tangents;
    if (!(t[a].x == t[b].x && t[a].y == t[b].y && t[a].z == t[b].z && t[a].w == t[b].w)) return false;
  }
  return true;
}

// ---- face repair ------------------------------------------------------------------

namespace {

// Canonical outlines of the faces appended so far, stored back to back in one
// arena so that short keys cost no allocation of their own.
class FaceKeySet {
 public:
  // The functors point at the arena vector, not its data, so they survive its growth. They would
  // not follow a copy or move of this object, which must stay where it was built.
  FaceKeySet() : set_(16, Hash{&arena_}, Equal{&arena_}) {}

  // Adds the key of `vertices` (smallest vertex first, walking towards its
  // smaller neighbour) and tells whether it was new.
  bool insert(const std::vector<std::uint64_t>& vertices) {
    // For 7, 3, 9, 5 the smallest vertex is 3 and its neighbours are 9 and 7, so the walk goes
    // backwards and stores 3, 7, 5, 9. The reversed and rotated face 5, 9, 3, 7 gives the same
    // key.
    const std::size_t n = vertices.size();
    std::size_t j = 0;
    for (std::size_t i = 1; i < n; ++i)
      if (vertices[i] < vertices[j]) j = i;
    bool forward = vertices[(j + 1) % n] < vertices[(j + n - 1) % n];
    const std::size_t offset = arena_.size();
    for (std::size_t i = 0; i < n; ++i)
      arena_.push_back(vertices[forward ? (j + i) % n : (j + n - i) % n]);
    // The key must already be in the arena, since hashing and comparing read it through the
    // offset. A duplicate is cut off again afterwards.
    if (set_.insert(Ref{offset, n}).second) return true;
    arena_.resize(offset);
    return false;
  }

 private:
  struct Ref {
    std::size_t offset, length;
  };
  struct Hash {
    const std::vector<std::uint64_t>* arena;
    std::size_t operator()(const Ref& r) const {
      std::uint64_t h = 0x9E3779B97F4A7C15ull ^ r.length;
      for (std::size_t i = 0; i < r.length; ++i) {
        h ^= (*arena)[r.offset + i];
        h *= 0xff51afd7ed558ccdull;
        // The low bits of a product depend only on low input bits; the shift mixes the high ones
        // in.
        h ^= h >> 32;
      }
      return static_cast<std::size_t>(h);
    }
  };
  struct Equal {
    const std::vector<std::uint64_t>* arena;
    bool operator()(const Ref& a, const Ref& b) const {
      if (a.length != b.length) return false;
      for (std::size_t i = 0; i < a.length; ++i)
        if ((*arena)[a.offset + i] != (*arena)[b.offset + i]) return false;
      return true;
    }
  };
  std::vector<std::uint64_t> arena_;
  std::unordered_set<Ref, Hash, Equal> set_;
};

class FaceWriter {
 public:
  FaceWriter(const IrMesh& source, IrMesh& out) : source_(source), out_(out) {}

  // Appends the face made of `corners` (source corner numbers) for source
  // face `face`, unless an earlier face has the same outline.
  void push_face(const std::vector<std::uint64_t>& corners, std::uint64_t face) {
    // With no corners, the key set would take a remainder by zero.
    if (corners.empty()) {
      std::fputs("repaired faces have at least three corners\n", stderr);
      std::abort();
    }
    vertices_.clear();
    for (std::uint64_t c : corners) vertices_.push_back(source_.indices[c]);
    // The first face wins: a later one with the same outline is dropped even if its attributes,
    // material or winding differ.
    if (!keys_.insert(vertices_)) return;
    out_.face_sizes.push_back(static_cast<std::uint16_t>(corners.size()));
    for (std::uint64_t c : corners) {
      out_.indices.push_back(source_.indices[c]);
      // The output has an array exactly when the source has it, so its presence also guards the
      // read from the source.
      if (out_.uvs) out_.uvs->push_back((*source_.uvs)[c]);
      if (out_.normals) out_.normals->push_back((*source_.normals)[c]);
      if (out_.tangents) out_.tangents->push_back((*source_.tangents)[c]);
    }
    if (out_.face_materials) out_.face_materials->push_back((*source_.face_materials)[face]);
  }

 private:
  const IrMesh& source_;
  IrMesh& out_;
  FaceKeySet keys_;
  std::vector<std::uint64_t> vertices_;
};

template <typename T>
std::optional<std::vector<T>> empty_like(const std::optional<std::vector<T>>& list, std::size_t reserve) {
  if (!list) return std::nullopt;
  std::vector<T> out;
  out.reserve(reserve);
  return out;
}

}  // namespace

std::expected<IrMesh, FaceRepairError> repair_faces(const IrMesh& mesh) {
  namespace tess = mathlib::utils::tessellation;
  IrMesh out;
  out.name = mesh.name;
  out.positions = mesh.positions;
  out.colors = mesh.colors;
  out.indices.reserve(mesh.indices.size());
  out.face_sizes.reserve(mesh.face_sizes.size());
  out.uvs = empty_like(mesh.uvs, mesh.indices.size());
  out.normals = empty_like(mesh.normals, mesh.indices.size());
  out.tangents = empty_like(mesh.tangents, mesh.indices.size());
  out.face_materials = empty_like(mesh.face_materials, mesh.face_sizes.size());

  FaceWriter writer(mesh, out);
  std::optional<tess::ContourWorkspace> workspace;  // made for the first face that needs it
  std::vector<std::uint64_t> kept;
  std::vector<mathlib::Vec3> contour;
  std::vector<std::uint64_t> triangle(3);
  std::unordered_set<std::uint64_t> seen;
  const auto equal = [&mesh](std::uint64_t a, std::uint64_t b) { return corners_equal(mesh, a, b); };
  auto vertex = [&mesh](std::uint64_t corner) { return mesh.indices[corner]; };

  std::uint64_t first = 0;
  // `first` advances in the loop header, using the old `f`, so every `continue` below still steps
  // past the face.
  for (std::uint64_t f = 0; f < mesh.face_sizes.size(); first += mesh.face_sizes[f], ++f) {
    const std::uint64_t k = mesh.face_sizes[f];
    kept.clear();
    bool conflict = false;
    // Vertices 4, 4, 7, 9, 4 leave 4, 7, 9, 4 here; the step after the loop removes the closing 4.
    // A dropped corner with different attributes only sets `conflict`.
    for (std::uint64_t c = first; c < first + k; ++c) {
      if (!kept.empty() && vertex(kept.back()) == vertex(c)) {
        if (!corners_equal(mesh, kept.back(), c)) conflict = true;
        continue;
      }
      kept.push_back(c);
    }
    // The outline is a ring, so its last and first corners are neighbours too. One removal is
    // enough, because the loop left no equal neighbours before the last corner.
    if (kept.size() >= 2 && vertex(kept.front()) == vertex(kept.back())) {
      if (!corners_equal(mesh, kept.front(), kept.back())) conflict = true;
      kept.pop_back();
    }
    // A face reduced to a point or an edge vanishes without an error, even when its corners
    // conflicted.
    if (kept.size() < 3) continue;

    // An outline traversed n / p times collapses to one traversal.
    const std::size_t n = kept.size();
    // `p` is the first return to the starting vertex, the candidate length of one traversal. For
    // 1, 2, 3, 1, 2, 3 it is 3, which divides 6, and the rest matches, so three corners stay. For
    // 1, 2, 3, 1, 4, 5 it is also 3, but the match fails and the face goes on to triangulation.
    std::size_t p = 1;
    while (p < n && vertex(kept[p]) != vertex(kept[0])) ++p;
    if (p < n && n % p == 0) {
      bool repeats = true;
      for (std::size_t i = p; i < n && repeats; ++i) repeats = vertex(kept[i]) == vertex(kept[i % p]);
      if (repeats) {
        // Unlike a conflict between neighbours, one between whole traversals ends the repair with
        // an error.
        for (std::size_t i = p; i < n; ++i)
          if (!corners_equal(mesh, kept[i], kept[i % p]))
            return std::unexpected(FaceRepairError{f, ConflictingRedundantCorners{}});
        kept.resize(p);
      }
    }
    // An edge walked twice, such as 1, 2, 1, 2, is down to two corners now and is dropped.
    if (kept.size() < 3) continue;

    bool repeated_vertex = false;
    // Up to 16 corners need at most 120 comparisons, which avoids filling a hash set for ordinary
    // faces.
    if (kept.size() <= 16) {
      for (std::size_t i = 0; i < kept.size() && !repeated_vertex; ++i)
        for (std::size_t j = i + 1; j < kept.size() && !repeated_vertex; ++j)
          repeated_vertex = vertex(kept[i]) == vertex(kept[j]);
    } else {
      seen.clear();
      for (std::uint64_t c : kept)
        if (!seen.insert(vertex(c)).second) repeated_vertex = true;
    }
    // Let the triangulation choose between the conflicting corners.
    if (conflict) {
      // Starts again from all source corners, since the ones dropped above are among the
      // candidates.
      kept.clear();
      for (std::uint64_t c = first; c < first + k; ++c) kept.push_back(c);
    }
    if (!repeated_vertex && !conflict) {
      writer.push_face(kept, f);
      continue;
    }
    // `contour` and `kept` run in parallel: entry i of one is the position of corner i of the
    // other.
    contour.clear();
    for (std::uint64_t c : kept) contour.push_back(mesh.positions[vertex(c)]);
    if (!workspace) workspace.emplace();
    auto triangles = tess::triangulate_contour(*workspace, contour, kept, equal);
    if (!triangles) return std::unexpected(FaceRepairError{f, triangles.error()});
    for (const auto& t : *triangles) {
      // Triangle entries are places in `kept`, so they are mapped back to source corners before
      // writing. Each triangle passes the duplicate test by itself and takes the material of face
      // `f`.
      for (int i = 0; i < 3; ++i) triangle[i] = kept[t[i]];
      writer.push_face(triangle, f);
    }
  }
  return out;
}

}  // namespace scene_ir::mesh
