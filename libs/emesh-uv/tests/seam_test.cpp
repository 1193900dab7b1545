#include "emesh-uv/seam.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "emesh-uv/analisys.hpp"

namespace emesh_uv {
namespace {

using emesh::mesh::NO_FACE;
using mathlib::Vec2;
using mathlib::Vec3;
using Tri = std::array<std::uint32_t, 3>;

// A manifold triangle list as a half-edge mesh: corner k of triangle t has UV
// uvs[3t + k], stored on the half-edge that ends at its vertex. Seams marked.
TopologyMeshData mesh_of(std::uint32_t vertex_count, const std::vector<Tri>& tris, const std::vector<Vec2>& uvs) {
  TopologyMeshData d;
  for (std::uint32_t v = 0; v < vertex_count; ++v) d.add_vertex({float(v), float(v * v % 7), 0});
  for (std::size_t t = 0; t < tris.size(); ++t) {
    auto face = d.add_triangle(tris[t][0], tris[t][1], tris[t][2]);
    EXPECT_TRUE(face);
    for (std::uint32_t h : emesh::mesh::face_loop(d.topology, d.topology.faces[*face])) {
      const std::uint32_t x = d.topology.halfedges[h].vertex;
      for (int k = 0; k < 3; ++k)
        if (tris[t][k] == x) d.uvs[h] = uvs[3 * t + k];
    }
  }
  mark_uv_seams(d);
  return d;
}

int seam_count(const TopologyMeshData& d) {
  int n = 0;
  for (std::uint8_t f : d.seam_flags) n += f;
  return n;
}

// Two triangles (0, 1, 2) and (2, 1, 3) share the edge 1-2; the second
// triangle's UVs at 1 and 2 vary by row.
TEST(UvSeams, FlagsEdgesWhereUvsBreakOrFlip) {
  struct Row {
    std::string name;
    Vec2 uv1_in_second, uv2_in_second, uv3;
    int seams;
  };
  const Vec2 uv1{0.5f, 0.0f};
  const Vec2 uv2{0.0f, 0.5f};
  const std::vector<Row> rows = {
      {"continuous UVs", uv1, uv2, {0.5f, 0.5f}, 0},
      {"just under 0.001 apart is still joined", {0.501f, 0.0f}, uv2, {0.5f, 0.5f}, 0},
      {"0.0011 apart is a seam", {0.5011f, 0.0f}, uv2, {0.5f, 0.5f}, 1},
      {"mirrored neighbour with matching UVs", uv1, uv2, {0.0f, 0.0f}, 1},
      {"a neighbour of zero UV area never flips", uv1, uv2, {0.25f, 0.25f}, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const TopologyMeshData d =
        mesh_of(4, {{0, 1, 2}, {2, 1, 3}}, {{0, 0}, uv1, uv2, uv2 == r.uv2_in_second ? uv2 : r.uv2_in_second,
                                            r.uv1_in_second, r.uv3});
    EXPECT_EQ(seam_count(d), r.seams);
    // Border edges never are.
    for (std::size_t e = 0; e < d.seam_flags.size(); ++e) {
      if (d.topology.halfedges[2 * e].face == NO_FACE || d.topology.halfedges[2 * e + 1].face == NO_FACE) {
        EXPECT_EQ(d.seam_flags[e], 0);
      }
    }
  }
}

// A closed fan of four triangles around vertex 0 (ring 1, 2, 3, 4), and the
// same fan opened (the last triangle missing).
std::vector<Tri> fan(bool closed) {
  std::vector<Tri> t = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 1}};
  if (!closed) t.pop_back();
  return t;
}

enum class FanUvs { Continuous, OneSeam, TwoSeams };

// Corner UVs of `fan`: the centre at (0.5, 0.5), the ring on the unit square.
// OneSeam moves ring vertex 1 in the last face only (a seam on 0-1);
// TwoSeams moves faces 2 and 3 elsewhere (seams on 0-3 and 0-1).
std::vector<Vec2> fan_uvs(bool closed, FanUvs mode) {
  const Vec2 ring[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  std::vector<Vec2> uvs;
  for (std::uint32_t t = 0; t < (closed ? 4u : 3u); ++t) {
    const Vec2 shift = mode == FanUvs::TwoSeams && t >= 2 ? Vec2{2, 0} : Vec2{0, 0};
    Vec2 b = ring[(t + 1) % 4];
    if (mode == FanUvs::OneSeam && t == 3) b = {0, -0.5f};
    uvs.insert(uvs.end(), {Vec2{0.5f, 0.5f} + shift, ring[t % 4] + shift, b + shift});
  }
  return uvs;
}

// The face of the corner a wedge starts at.
std::int32_t first_face(const TopologyMeshData& d, const CornerWedges& w, std::uint32_t wedge) {
  return d.topology.halfedges[w.wedges[wedge].first].face;
}

TEST(CornerWedges, RunsOfContinuousCornersAroundAVertex) {
  // Walking around vertex 0 meets the faces in the order 0, 3, 2, 1.
  struct Row {
    std::string name;
    bool closed;
    FanUvs uvs;
    int seams;
    std::vector<std::uint32_t> wedge_sizes;
    std::vector<std::int32_t> first_faces;  // empty: any start
  };
  const std::vector<Row> rows = {
      {"closed continuous fan: one wedge of all four corners", true, FanUvs::Continuous, 0, {4}, {}},
      {"one seam: one wedge starting right after the seam", true, FanUvs::OneSeam, 1, {4}, {3}},
      {"two seams: two wedges, each starting after a seam", true, FanUvs::TwoSeams, 2, {2, 2}, {}},
      {"open fan: one wedge starting after the border gap", false, FanUvs::Continuous, 0, {3}, {2}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TopologyMeshData d = mesh_of(5, fan(r.closed), fan_uvs(r.closed, r.uvs));
    EXPECT_EQ(seam_count(d), r.seams);
    const CornerWedges w = corner_wedges(d);
    ASSERT_EQ(w.vertex_wedges.size(), 5u);
    const auto [first, count] = w.vertex_wedges[0];
    ASSERT_EQ(count, r.wedge_sizes.size());
    for (std::uint32_t k = 0; k < count; ++k) {
      EXPECT_EQ(w.wedges[first + k].second, r.wedge_sizes[k]);
      if (r.seams > 0) {
        EXPECT_EQ(d.seam_flags[w.wedges[first + k].first / 2], 1) << "wedge " << k;
      }
    }
    for (std::size_t k = 0; k < r.first_faces.size(); ++k) EXPECT_EQ(first_face(d, w, first + k), r.first_faces[k]);
    // Every face corner's half-edge names a wedge of its own vertex.
    for (std::uint32_t h = 0; h < d.topology.halfedges.size(); ++h) {
      if (d.topology.halfedges[h].face == NO_FACE) continue;
      const std::uint32_t v = d.topology.halfedges[h].vertex;
      EXPECT_GE(w.halfedge_wedge[h], w.vertex_wedges[v].first);
      EXPECT_LT(w.halfedge_wedge[h], w.vertex_wedges[v].first + w.vertex_wedges[v].second);
    }
  }
}

TEST(UvMesh, BordersFollowSeamsAndIslandsAreLabelled) {
  // Closed fan with seams on 0-3 and 0-1: two UV islands of two faces each,
  // one mesh component.
  TopologyMeshData d = mesh_of(5, fan(true), fan_uvs(true, FanUvs::TwoSeams));
  const CornerWedges w = corner_wedges(d);
  const UvMesh uv = build_uv_mesh(d, w);
  EXPECT_EQ(uv.source_face, (std::vector<std::uint32_t>{0, 1, 2, 3}));
  std::size_t border = 0;
  for (const auto& h : uv.topology.halfedges) border += h.face == NO_FACE;
  // Each island is two triangles with a border of four edges.
  EXPECT_EQ(border, 8u);
  const auto labels = label_islands(d, std::vector<std::uint32_t>{0, 1, 2, 3}, 5);
  EXPECT_EQ(labels[0], (std::array<std::uint32_t, 2>{0, 0}));
  EXPECT_EQ(labels[1], (std::array<std::uint32_t, 2>{0, 0}));
  EXPECT_EQ(labels[2], (std::array<std::uint32_t, 2>{1, 0}));
  EXPECT_EQ(labels[3], (std::array<std::uint32_t, 2>{1, 0}));
  // A triangle no face stands for keeps its own id past the faces.
  EXPECT_EQ(labels[4], (std::array<std::uint32_t, 2>{8, 8}));
}

TEST(UvAreaAndNormals, KnownValues) {
  TopologyMeshData d = mesh_of(3, {{0, 1, 2}}, {{0, 0}, {2, 0}, {0, 2}});
  const std::uint32_t h = d.topology.faces[0];
  const std::vector<UvSegment> on_face = {{{0, 0}, {1, 0}, h, 0}};
  EXPECT_FLOAT_EQ(face_uv_signed_area(d, on_face), 2.0f);
  const std::vector<UvSegment> on_border = {{{0, 0}, {1, 0}, emesh::mesh::twin(h), 0}};
  EXPECT_FLOAT_EQ(face_uv_signed_area(d, on_border), 2.0f);
  EXPECT_EQ(face_uv_signed_area(d, {}), 0.0f);

  const std::vector<UvSegment> segments = {{{0, 0}, {2, 0}, 0, 0}, {{1, 1}, {1, 1}, 0, 0}, {{0, 0}, {0, 3}, 0, 0}};
  const std::vector<Vec2> n = uv_segment_normals(segments, -1.0f);
  EXPECT_EQ(n[0], (Vec2{0, 1}));
  EXPECT_EQ(n[1], (Vec2{0, 0}));
  EXPECT_EQ(n[2], (Vec2{-1, 0}));
}

}  // namespace
}  // namespace emesh_uv
