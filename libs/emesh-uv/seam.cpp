/*
 * Finds where a mesh's UV layout is cut and builds a flat mesh from the pieces. mark_uv_seams
 * flags the cut edges, corner_wedges groups the corners around each vertex into runs not parted by
 * a seam or border, and build_uv_mesh turns each run into one vertex. They depend on each other in
 * that order, since wedges made from stale flags would join or split the wrong corners. A
 * half-edge's UV belongs to the vertex the half-edge points to. The other functions give signed UV
 * areas and segment normals.
 */
#include "emesh-uv/seam.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "emesh/mesh/add.hpp"

namespace emesh_uv {
namespace {

using emesh::mesh::INVALID_INDEX;
using emesh::mesh::NO_FACE;
using emesh::mesh::twin;
using mathlib::Vec2;

// A range of 4096 items or fewer is not split, so small meshes avoid the cost of extra tasks.
constexpr std::size_t kGrain = 4096;

float squared_distance(Vec2 a, Vec2 b) {
  const Vec2 d = a - b;
  return mathlib::dot(d, d);
}

}  // namespace

// Sums a triangle fan around the first corner, which gives twice the signed area: the unit square
// yields 1 + 1 = 2, and -2 when wound the other way. At most six corners are read, and fewer than
// three give 0.
float loop_uv_area2(const TopologyMeshData& data, std::uint32_t start) {
  const auto& hes = data.topology.halfedges;
  const std::size_t count = hes.size();
  std::array<Vec2, 6> uv{};
  std::size_t n = 0;
  std::uint32_t h = start;
  while (h < count && n < uv.size()) {
    uv[n++] = h < data.uvs.size() ? data.uvs[h] : Vec2{};
    h = hes[h].next;
    if (h == start) break;
  }
  float w = 0.0f;
  for (std::size_t i = 1; i + 1 < n; ++i) w += mathlib::cross(uv[i] - uv[0], uv[i + 1] - uv[0]);
  return w;
}

void mark_uv_seams(TopologyMeshData& data) {
  const auto& hes = data.topology.halfedges;
  const std::size_t edges = hes.size() / 2;
  data.seam_flags.assign(edges, 0);
  // One UV per half-edge lets the parallel pass below index the UVs without a bounds check of its
  // own.
  data.uvs.resize(hes.size(), emesh::mesh::kDefaultUv);

  // UV discontinuity: the two faces' UVs at the same end vertex differ.
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, edges, kGrain), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t e = r.begin(); e != r.end(); ++e) {
      const auto a = static_cast<std::uint32_t>(2 * e);
      const std::uint32_t b = a + 1;
      // A border edge has a face on one side only, so there is nothing to compare and it stays
      // unflagged.
      if (hes[a].face == NO_FACE || hes[b].face == NO_FACE) continue;
      // The half-edge before a ends where b ends, and the one before b ends where a ends, so these
      // pairs hold the two faces' UVs at a shared vertex.
      const std::uint32_t pa = hes[a].prev;
      const std::uint32_t pb = hes[b].prev;
      if (pa >= hes.size() || pb >= hes.size()) continue;
      // The limit is on the squared distance, so it means 0.001 in UV units: a gap of 0.002 gives
      // 4e-6 and is a seam, one of 0.0005 gives 2.5e-7 and is not.
      if (squared_distance(data.uvs[pa], data.uvs[b]) > 1e-6f || squared_distance(data.uvs[a], data.uvs[pb]) > 1e-6f) {
        data.seam_flags[e] = 1;
      }
    }
  });

  // UV winding flip: a face and its neighbour whose UVs run opposite ways
  // (a mirrored island) meet at a seam even where their UVs coincide.
  const auto& faces = data.topology.faces;
  // The areas are complete before the next pass reads them, because parallel_for returns only when
  // its whole range is done.
  std::vector<float> area(faces.size());
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, faces.size(), kGrain),
                    [&](const tbb::blocked_range<std::size_t>& r) {
                      for (std::size_t f = r.begin(); f != r.end(); ++f) area[f] = loop_uv_area2(data, faces[f]);
                    });
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, edges, kGrain), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t e = r.begin(); e != r.end(); ++e) {
      if (data.seam_flags[e]) continue;
      const std::int32_t f0 = hes[2 * e].face;
      const std::int32_t f1 = hes[2 * e + 1].face;
      if (f0 == NO_FACE || f1 == NO_FACE) continue;
      const auto i0 = static_cast<std::size_t>(f0);
      const auto i1 = static_cast<std::size_t>(f1);
      if (i0 >= area.size() || i1 >= area.size()) continue;
      // The test is strict, so a face with zero UV area makes no seam here: 0.5 and -0.5 do, 0.5
      // and 0 do not.
      if (area[i0] * area[i1] < 0.0f) data.seam_flags[e] = 1;
    }
  });
}

CornerWedges corner_wedges(const TopologyMeshData& data) {
  const auto& t = data.topology;
  const auto& hes = t.halfedges;
  const std::size_t count = hes.size();
  CornerWedges out;
  out.vertex_wedges.reserve(t.vertices.size());
  // Half-edges without a face keep 0, which is also the index of a real wedge, so check the face
  // before using the entry.
  out.halfedge_wedge.assign(count, 0);
  out.wedges.reserve(count / 2);

  auto has_face = [&](std::uint32_t h) { return h < count && hes[h].face != NO_FACE; };
  auto is_seam = [&](std::uint32_t h) { return h / 2 < data.seam_flags.size() && data.seam_flags[h / 2] != 0; };
  // The next incoming half-edge around the vertex; INVALID_INDEX when the
  // walk leaves the list.
  auto rotate = [&](std::uint32_t r) -> std::uint32_t {
    if (r >= count) return INVALID_INDEX;
    const std::uint32_t n = hes[r].next;
    return n < count ? twin(n) : INVALID_INDEX;
  };

  for (std::uint32_t v = 0; v < t.vertices.size(); ++v) {
    const auto first_wedge = static_cast<std::uint32_t>(out.wedges.size());
    const std::uint32_t out_he = t.vertices[v];
    if (out_he == INVALID_INDEX || out_he >= count) {
      // An empty range keeps vertex_wedges in step with the vertex list.
      out.vertex_wedges.push_back({first_wedge, 0});
      continue;
    }
    const std::uint32_t s = twin(out_he);

    // Start after a border gap or at a seam, so no wedge wraps around.
    std::uint32_t start = s;
    {
      std::uint32_t r = s;
      for (std::size_t step = 0; step <= count && r < count; ++step) {
        // p is the half-edge that rotates onto r, and the step from p to r crosses r's own edge.
        // So r begins a wedge if p has no face or r's edge is a seam. With ring r0 to r3 and seams
        // on r1 and r3, starting at r1 gives {r1, r2} and {r3, r0}; starting at r0 would cut the
        // second in two. If no such place exists, the whole ring is one wedge.
        const std::uint32_t p = hes[twin(r)].prev;
        if ((p < count && hes[p].face == NO_FACE) || is_seam(r)) {
          start = r;
          break;
        }
        r = rotate(r);
        if (r == s) break;
      }
    }

    bool open = false;
    std::uint32_t wedge_first = 0;
    std::uint32_t wedge_count = 0;
    auto close = [&] {
      if (open && wedge_count > 0) out.wedges.push_back({wedge_first, wedge_count});
      open = false;
    };
    std::uint32_t r = start;
    for (std::size_t step = 0; step <= count; ++step) {
      if (has_face(r)) {
        if (open && is_seam(r)) close();
        if (!open) {
          open = true;
          wedge_first = r;
          wedge_count = 0;
        }
        // The open wedge is appended only when it closes, so the current size is the index it will
        // get.
        out.halfedge_wedge[r] = static_cast<std::uint32_t>(out.wedges.size());
        ++wedge_count;
      } else {
        close();
      }
      r = rotate(r);
      if (r == start || r == INVALID_INDEX) break;
    }
    // The walk can end with a wedge still open, either back at start or where it left the list.
    close();
    out.vertex_wedges.push_back({first_wedge, static_cast<std::uint32_t>(out.wedges.size()) - first_wedge});
  }
  return out;
}

// Only the first segment is used, to pick the face; if its half-edge lies on the border, the
// twin's face is taken. The shoelace sum is halved, so the unit square gives 1 or -1 by its
// winding.
float face_uv_signed_area(const TopologyMeshData& data, std::span<const UvSegment> segments) {
  if (segments.empty()) return 0.0f;
  const auto& hes = data.topology.halfedges;
  std::uint32_t h = segments[0].halfedge;
  if (h >= hes.size()) return 0.0f;
  if (hes[h].face == NO_FACE) {
    h = twin(h);
    if (h >= hes.size() || hes[h].face == NO_FACE) return 0.0f;
  }
  float sum = 0.0f;
  const std::uint32_t start = h;
  for (std::size_t step = 0; step < hes.size(); ++step) {
    const std::uint32_t n = hes[h].next;
    if (n >= hes.size() || h >= data.uvs.size() || n >= data.uvs.size()) break;
    sum += data.uvs[h].x * data.uvs[n].y - data.uvs[h].y * data.uvs[n].x;
    h = n;
    if (h == start) break;
  }
  return sum * 0.5f;
}

std::vector<Vec2> uv_segment_normals(std::span<const UvSegment> segments, float orientation) {
  std::vector<Vec2> normals;
  normals.reserve(segments.size());
  for (const UvSegment& s : segments) {
    const Vec2 d = s.end - s.start;
    const float len = mathlib::length(d);
    // The direction is turned a quarter clockwise: (2, 0) with orientation 1 gives (0, -1), which
    // points out of a counterclockwise loop, and orientation -1 flips it. A segment too short to
    // have a direction gets a zero vector, so normals still match segments by index.
    normals.push_back(len > 1e-10f ? Vec2{d.y, -d.x} * (orientation / len) : Vec2{});
  }
  return normals;
}

UvMesh build_uv_mesh(const TopologyMeshData& data, const CornerWedges& wedges) {
  UvMesh mesh;
  const auto& hes = data.topology.halfedges;
  // Vertex i of the UV mesh is wedge i, which lets halfedge_wedge values serve directly as vertex
  // indices below.
  mesh.topology.vertices.assign(wedges.wedges.size(), INVALID_INDEX);
  mesh.positions.reserve(wedges.wedges.size());
  for (const auto& [first, corners] : wedges.wedges) {
    const Vec2 uv = first < data.uvs.size() ? data.uvs[first] : Vec2{};
    mesh.positions.push_back({uv.x, uv.y, 0.0f});
  }
  // Every seam edge is two edges of the UV mesh.
  const auto seams = static_cast<std::size_t>(std::count(data.seam_flags.begin(), data.seam_flags.end(), 1));
  mesh.topology.halfedges.reserve(hes.size() + 2 * seams + 16);
  mesh.topology.faces.reserve(data.topology.faces.size());
  mesh.source_face.reserve(data.topology.faces.size());
  std::array<std::uint32_t, emesh::mesh::kMaxFaceCorners> loop{};
  for (std::uint32_t f = 0; f < data.topology.faces.size(); ++f) {
    const std::uint32_t start = data.topology.faces[f];
    std::size_t n = 0;
    bool usable = start < hes.size();
    for (std::uint32_t h = start; usable;) {
      // This runs before the write, so the buffer cannot overflow. A loop that exactly fills it
      // has already left at the start test.
      if (n == loop.size() || h >= wedges.halfedge_wedge.size()) {
        usable = false;
        break;
      }
      loop[n++] = wedges.halfedge_wedge[h];
      h = hes[h].next;
      if (h == start) break;
      if (h >= hes.size()) usable = false;
    }
    if (!usable || n < 3) continue;
    // Two corners in the same wedge would name one vertex twice in the face, so such a face is
    // left out.
    bool distinct = true;
    for (std::size_t i = 0; i < n && distinct; ++i)
      for (std::size_t j = i + 1; j < n; ++j) distinct = distinct && loop[i] != loop[j];
    if (!distinct) continue;
    // The source index is stored only for a face that was accepted, so skipped faces leave no gap
    // in source_face.
    if (emesh::mesh::add_face(mesh.topology, std::span(loop.data(), n))) mesh.source_face.push_back(f);
  }
  return mesh;
}

}  // namespace emesh_uv
