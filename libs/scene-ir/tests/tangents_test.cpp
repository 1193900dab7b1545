/*
 * Checks tangent generation against small meshes whose tangents can be worked out by hand. Helper
 * functions build the geometry and texture coordinates, rows() pairs each mesh with one expected
 * Vec4 per corner, and the first test compares them component by component. The first three
 * components give the direction in which u grows, made perpendicular to the normal; the fourth is
 * 1 or -1 and tells whether v grows along cross(normal, tangent) or against it. A second test
 * feeds non-finite and vanishing values and asks only for finite results.
 */
#include "scene-ir/mesh/tangents.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "fixtures.hpp"
#include "scene-ir/mesh/normals.hpp"

namespace scene_ir {
namespace {

using namespace test;

// Component of a unit vector at 45 degrees between two axes: (0, h, h) has length 1.
const float h = std::sqrt(0.5f);

struct Row {
  std::string name;
  IrMesh mesh;
  std::optional<std::vector<Vec4>> expected;  // nullopt: layout rejected
};

// Right triangle in the plane z = 0 with a +z normal at each corner. Pass exactly three uvs, in
// corner order; they alone decide the tangent unless the caller changes the mesh afterwards.
IrMesh triangle_xy(std::vector<Vec2> uvs) {
  IrMesh m = make_mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  m.normals.emplace(3, Vec3{0, 0, 1});
  m.uvs = std::move(uvs);
  return m;
}

// Texture coordinates equal to the x and y of each corner's position.
IrMesh with_planar_uvs(IrMesh m) {
  // Starts from an empty array, so the loop leaves exactly one uv per corner. Indices must lie
  // within the positions, as they are used unchecked.
  m.uvs.emplace();
  for (std::uint64_t v : m.indices) m.uvs->push_back({m.positions[v].x, m.positions[v].y});
  return m;
}

// A strip folded by 90 degrees: a floor quad (z = 0) and a wall quad (y = 1)
// rising from its far edge; u runs along the strip across the fold, v along x.
IrMesh folded_strip() {
  IrMesh m = make_mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 1, 1}, {0, 1, 1}},
                       {{0, 1, 2, 3}, {3, 2, 4, 5}});
  m.uvs.emplace();
  for (std::uint64_t v : m.indices) {
    Vec3 p = m.positions[v];
    // u is 0 at the near edge, 1 at the fold and 2 at the top of the wall, so it runs on without a
    // jump: position (1, 1, 1) gets uv (2, 1).
    m.uvs->push_back({p.y + p.z, p.x});
  }
  mesh::compute_vertex_normals(m);  // smooth: (0, -h, h) along the fold
  return m;
}

// Builds the case table afresh on each call. Expected values follow corner order, not vertex
// order, so a vertex used by two faces has two entries.
std::vector<Row> rows() {
  const Vec4 x_plus{1, 0, 0, 1};
  std::vector<Row> r;
  // An empty mesh is an accepted layout: the result is an empty list, not nullopt.
  r.push_back({"no corners", IrMesh{}, std::vector<Vec4>{}});
  r.push_back({"triangle with matching uvs", triangle_xy({{0, 0}, {1, 0}, {0, 1}}),
               std::vector<Vec4>(3, x_plus)});
  // cross(+z, +x) is +y, but v grows towards -y here, hence the -1.
  r.push_back({"mirrored v", triangle_xy({{0, 0}, {1, 0}, {0, -1}}), std::vector<Vec4>(3, Vec4{1, 0, 0, -1})});
  r.push_back({"tangent projected into the normal's plane", [] {
                 IrMesh m = triangle_xy({{0, 0}, {1, 0}, {0, 1}});
                 // Replaces the +z normals. Taking the part along the normal out of (1, 0, 0)
                 // leaves (0.5, 0, -0.5), which normalises to (h, 0, -h).
                 m.normals.emplace(3, Vec3{h, 0, h});
                 return m;
               }(),
               std::vector<Vec4>(3, Vec4{h, 0, -h, 1})});
  r.push_back({"face normal stands in for missing normals", [] {
                 // Triangle in the plane x = 0 with u along y; a normal along
                 // x is what keeps the tangent along y.
                 IrMesh m = make_mesh({{0, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 1, 2}});
                 m.uvs = std::vector<Vec2>{{0, 0}, {1, 0}, {0, 1}};
                 return m;
               }(),
               std::vector<Vec4>(3, Vec4{0, 1, 0, 1})});
  r.push_back({"planar quad", with_planar_uvs(make_mesh({{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}})),
               std::vector<Vec4>(4, x_plus)});
  // MikkTSpace handles triangles and quads only. Corners 3 to 7 belong to the pentagon and hold
  // the default, which has the same value as x_plus; they still take up their places, so the last
  // triangle starts at corner 8.
  r.push_back({"pentagon keeps the default beside generated faces",
               with_planar_uvs(make_mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {-1, 0.5f, 0}, {2, 0.5f, 0}},
                                         {{0, 1, 2}, {0, 2, 3, 4, 0}, {1, 5, 2}})),
               std::vector<Vec4>{x_plus, x_plus, x_plus, {1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1},
                                 {1, 0, 0, 1}, x_plus, x_plus, x_plus}});
  // Corners 0 and 3, and also 2 and 4, agree in position, normal and uv. Their tangents must still
  // not be averaged, since +x and -x would cancel out.
  r.push_back({"mirrored uv seam keeps both sides apart", [] {
                 IrMesh m = make_mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}}, {{0, 1, 2}, {0, 2, 3}});
                 m.normals.emplace(6, Vec3{0, 0, 1});
                 // u = |x|: the left triangle is mapped mirrored.
                 m.uvs = std::vector<Vec2>{{0, 0}, {1, 0}, {0, 1}, {0, 0}, {0, 1}, {1, 0}};
                 return m;
               }(),
               std::vector<Vec4>{x_plus, x_plus, x_plus, {-1, 0, 0, -1}, {-1, 0, 0, -1}, {-1, 0, 0, -1}}});
  // At the fold, the floor's tangent +y and the wall's +z both project to (0, h, h) in the plane
  // of the shared normal, so the two faces agree there. The sign is -1 because v runs along +x
  // while cross(normal, tangent) points to -x.
  r.push_back({"folded strip", folded_strip(),
               std::vector<Vec4>{{0, 1, 0, -1}, {0, 1, 0, -1}, {0, h, h, -1}, {0, h, h, -1},
                                 {0, h, h, -1}, {0, h, h, -1}, {0, 0, 1, -1}, {0, 0, 1, -1}}});
  r.push_back({"no texture coordinates: no tangent space anywhere",
               make_mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}), std::vector<Vec4>(3, Vec4{})});
  r.push_back({"degenerate triangle borrows from the good one on its vertices", [&] {
                 // Vertex 3 repeats vertex 1's position, normal and uv: same welded corner.
                 IrMesh m = with_planar_uvs(make_mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {{0, 1, 2}, {0, 1, 3}}));
                 // Normals are set explicitly because a face without area has no direction of its
                 // own to stand in, and differing normals would prevent the weld.
                 m.normals.emplace(6, Vec3{0, 0, 1});
                 return m;
               }(),
               std::vector<Vec4>(6, x_plus)});
  // +0 and -0 are equal in value but not in bits, so a weld that compared raw bytes would leave
  // corner 5 without a tangent.
  r.push_back({"corners that differ only in the sign of a zero weld", [&] {
                 // Vertex 3 is vertex 1 with -0 for +0 in its position and uv.
                 IrMesh m = with_planar_uvs(make_mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, -0.0f, 0}}, {{0, 1, 2}, {0, 1, 3}}));
                 m.normals.emplace(6, Vec3{0, 0, 1});
                 return m;
               }(),
               std::vector<Vec4>(6, x_plus)});
  r.push_back({"a corner whose normal differs does not weld", [&] {
                 // Vertex 3 repeats vertex 1's position and uv, not its
                 // normal: it shares no vertex with the good triangle.
                 IrMesh m = with_planar_uvs(make_mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {{0, 1, 2}, {0, 1, 3}}));
                 // All normals start equal, then corner 5 alone moves by the smallest step a float
                 // can take from zero. Welding is thus exact, without a tolerance; corners 3 and 4
                 // still borrow from the good triangle.
                 m.normals.emplace(6, Vec3{0, 0, 1});
                 (*m.normals)[5] = Vec3{0, std::nextafter(0.0f, 1.0f), 1};
                 return m;
               }(),
               std::vector<Vec4>{x_plus, x_plus, x_plus, x_plus, x_plus, Vec4{}}});
  r.push_back({"lone degenerate triangle has no tangent space",
               with_planar_uvs(make_mesh({{5, 5, 0}, {6, 5, 0}, {6, 5, 0}}, {{0, 1, 2}})), std::vector<Vec4>(3, Vec4{})});
  // Vertices 1 and 2 coincide, so whichever diagonal splits the quad, one half has no area and the
  // other supplies the tangent for all four corners.
  r.push_back({"quad with one degenerate half",
               with_planar_uvs(make_mesh({{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2, 3}})),
               std::vector<Vec4>(4, x_plus)});
  r.push_back({"seven corners without face sizes", [] {
                 IrMesh m = make_mesh({{0, 0, 0}}, {{0, 0, 0, 0, 0, 0, 0}});
                 // Without face sizes the indices are read as consecutive triangles, and seven is
                 // not a multiple of three.
                 m.face_sizes.clear();
                 return m;
               }(),
               std::nullopt});
  // The sizes do add up to the five indices, yet one face below three corners rejects the whole
  // mesh, including its good triangle.
  r.push_back({"face of two corners", make_mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 1}}), std::nullopt});
  r.push_back({"face sizes past the index count", [] {
                 IrMesh m = make_mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
                 // The sizes claim six corners where only three indices exist.
                 m.face_sizes = {3, 3};
                 return m;
               }(),
               std::nullopt});
  return r;
}

TEST(TangentGeneration, GeneratesMikkTSpaceTangents) {
  for (const Row& row : rows()) {
    auto tangents = mesh::generate_tangents(row.mesh);
    if (!row.expected) {
      EXPECT_FALSE(tangents.has_value()) << row.name;
      continue;
    }
    // Both assertions guard the loop below, which dereferences the result and indexes the two
    // lists in step.
    ASSERT_TRUE(tangents.has_value()) << row.name;
    ASSERT_EQ(tangents->size(), row.expected->size()) << row.name;
    for (std::size_t c = 0; c < tangents->size(); ++c) {
      const Vec4 got = (*tangents)[c], want = (*row.expected)[c];
      for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 1e-6f) << row.name << " corner " << c << " component " << i;
    }
  }
}

// Bad values, unlike a bad layout, must not lead to nullopt: each case has to return tangents, and
// only their finiteness is checked.
TEST(TangentGeneration, HostileInputNeverYieldsNaN) {
  const float nan = NAN, inf = INFINITY;
  struct Case {
    const char* name;
    IrMesh mesh;
  };
  std::vector<Case> cases;
  IrMesh nan_uv = triangle_xy({{nan, 0}, {1, 0}, {0, 1}});
  cases.push_back({"NaN uv", nan_uv});
  IrMesh inf_pos = triangle_xy({{0, 0}, {1, 0}, {0, 1}});
  inf_pos.positions[1].x = inf;
  cases.push_back({"infinite position", inf_pos});
  IrMesh tiny = triangle_xy({{0, 0}, {1e-30f, 0}, {0, 1e-30f}});
  // With sides of 1e-30 the area is around 1e-60, which underflows to zero in a float although the
  // three points differ.
  tiny.positions = {{0, 0, 0}, {1e-30f, 0, 0}, {0, 1e-30f, 0}};
  cases.push_back({"vanishing triangle", tiny});
  IrMesh zero_normals = triangle_xy({{0, 0}, {1, 0}, {0, 1}});
  zero_normals.normals.emplace(3, Vec3{});
  cases.push_back({"zero normals", zero_normals});
  cases.push_back({"vertex index past the positions", make_mesh({{0, 0, 0}}, {{0, 5, 9}})});
  for (const Case& c : cases) {
    auto tangents = mesh::generate_tangents(c.mesh);
    ASSERT_TRUE(tangents.has_value()) << c.name;
    for (const Vec4& t : *tangents)
      for (int i = 0; i < 4; ++i) EXPECT_TRUE(std::isfinite(t[i])) << c.name;
  }
}

}  // namespace
}  // namespace scene_ir
