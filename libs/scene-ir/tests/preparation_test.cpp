#include "scene-ir/mesh/preparation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "fixtures.hpp"
#include "scene-ir/mesh/deduplication.hpp"
#include "scene-ir/mesh/normals.hpp"

namespace scene_ir {
namespace {

using namespace test;
using mathlib::Mat4;
using mesh::ContourError;
using mesh::ContourErrorKind;
using mesh::MeshPrepareError;
using scene::IrInstance;
using scene::IrScene;

IrScene scene_of(std::vector<IrMesh> meshes, std::vector<IrInstance> instances = {}) {
  IrScene s;
  s.name = "scene";
  s.meshes = std::move(meshes);
  s.instances = std::move(instances);
  return s;
}

Mat4 scale(float x, float y, float z) {
  Mat4 m;
  m.at(0, 0) = x, m.at(1, 1) = y, m.at(2, 2) = z;
  return m;
}

Mat4 translate(float x, float y, float z) {
  Mat4 m;
  m.at(0, 3) = x, m.at(1, 3) = y, m.at(2, 3) = z;
  return m;
}

IrMesh triangle(const char* name = "tri") {
  return make_mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, name);
}

// Positions of a face's corners, in face order.
std::vector<Vec3> face_positions(const IrMesh& m, std::size_t face) {
  std::vector<Vec3> out;
  const Faces faces = faces_of(m);
  for (std::uint64_t v : faces[face]) out.push_back(m.positions[v]);
  return out;
}

void expect_near(Vec3 got, Vec3 want, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, 1e-6f) << what;
  EXPECT_NEAR(got.y, want.y, 1e-6f) << what;
  EXPECT_NEAR(got.z, want.z, 1e-6f) << what;
}

TEST(MeshPreparation, FailsWithTheExpectedError) {
  struct Row {
    std::string name;
    IrScene scene;
    std::string text;
  };
  IrMesh nan_mesh = triangle("Nan");
  nan_mesh.positions[1].y = NAN;
  IrMesh bad_uvs = triangle("BadUvs");
  bad_uvs.uvs.emplace(2);
  IrMesh far = triangle("Far");
  far.positions[1] = {1e30f, 0, 0};
  Mat4 nan_transform;
  nan_transform.at(1, 3) = NAN;

  // a, a', b, c: the two corners at a carry different texture coordinates.
  IrMesh doubled = make_mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 0, 1, 2}}, "Doubled");
  doubled.uvs = std::vector<Vec2>{{0, 0}, {0, 0}, {0, 0}, {0, 0}, {1, 1}, {0, 0}, {0, 0}};
  // a, b, c, a, b, c with a different normal at the second a.
  IrMesh repeated = make_mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1}, {0, 1, 2, 0, 1, 2}}, "Repeated");
  repeated.normals.emplace(8, Vec3{0, 0, 1});
  (*repeated.normals)[2 + 3] = {0, 1, 0};
  // Third face of the second mesh crosses itself.
  IrMesh second = make_mesh({{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {0, 2, 0}},
                            {{0, 1, 2}, {0, 2, 3}, {0, 1, 2, 3, 0, 2}}, "Second");

  std::vector<Row> rows;
  rows.push_back({"instance without meshes", scene_of({}, {{Mat4{}, 0, "Node"}}), "mesh 'Node': invalid mesh arrays or positions"});
  rows.push_back({"instance past the meshes", scene_of({triangle()}, {{Mat4{}, 0, "A"}, {Mat4{}, 1, "B"}}),
                  "mesh 'B': invalid mesh arrays or positions"});
  rows.push_back({"NaN coordinate", scene_of({triangle(), nan_mesh}), "mesh 'Nan': invalid mesh arrays or positions"});
  rows.push_back({"invalid arrays", scene_of({bad_uvs}), "mesh 'BadUvs': invalid mesh arrays or positions"});
  rows.push_back({"NaN in the transform", scene_of({triangle("T")}, {{nan_transform, 0, "I"}}),
                  "mesh 'T': invalid mesh arrays or positions"});
  rows.push_back({"transform overflows a position", scene_of({far}, {{scale(1e20f, 1, 1), 0, "I"}}),
                  "mesh 'Far': invalid mesh arrays or positions"});
  rows.push_back({"doubled corner with different attributes", scene_of({doubled}),
                  "mesh 'Doubled', face #1: cannot unambiguously preserve attributes at corner 1"});
  rows.push_back({"repeated outline with a conflicting corner", scene_of({repeated}),
                  "mesh 'Repeated', face #1: redundant corners have conflicting attributes"});
  rows.push_back({"error in the third face of the second mesh", scene_of({triangle("First"), second}),
                  "mesh 'Second', face #2: contour edges cross"});
  for (const Row& row : rows) {
    auto result = mesh::prepare_mesh(row.scene);
    ASSERT_FALSE(result.has_value()) << row.name;
    EXPECT_EQ(result.error().text(), row.text) << row.name;
  }
}

TEST(MeshPreparation, EmptySceneGivesEmptyMesh) {
  auto result = mesh::prepare_mesh(IrScene{});
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->name, "");
  EXPECT_TRUE(result->positions.empty() && result->indices.empty() && result->face_sizes.empty());
  EXPECT_FALSE(result->colors || result->face_materials || result->uvs || result->normals || result->tangents);
}

TEST(MeshPreparation, MergesVerticesAndKeepsPolygons) {
  // A cube given as six separate quads: 24 vertices, merged back to 8, with
  // one unused vertex at the end and the quads kept as quads.
  IrMesh split;
  split.name = "Cube";
  const IrMesh c = cube();
  for (const auto& face : faces_of(c)) {
    split.face_sizes.push_back(4);
    for (std::uint64_t v : face) {
      split.indices.push_back(split.positions.size());
      split.positions.push_back(c.positions[v]);
    }
  }
  split.positions.push_back({9, 9, 9});
  auto result = mesh::prepare_mesh(scene_of({split}));
  ASSERT_TRUE(result.has_value()) << result.error().text();
  EXPECT_EQ(result->name, "Cube");
  EXPECT_EQ(result->positions.size(), 8u);
  EXPECT_EQ(result->face_sizes, (std::vector<std::uint16_t>(6, 4)));
  // Vertices are numbered by first use: the first quad's corners are 0-3.
  EXPECT_EQ(faces_of(*result)[0], (std::vector<std::uint64_t>{0, 1, 2, 3}));
  const Faces cube_faces = faces_of(c);
  for (std::size_t f = 0; f < 6; ++f) {
    std::vector<Vec3> want;
    for (std::uint64_t v : cube_faces[f]) want.push_back(c.positions[v]);
    EXPECT_EQ(face_positions(*result, f), want) << "face " << f;
  }
}

TEST(MeshPreparation, QuantisedVertexMerging) {
  struct Row {
    const char* name;
    Vec3 a, b;
    bool merged;
  };
  const float above_one = std::nextafter(1.0f, 2.0f);
  const float above_milli = std::nextafter(0.001f, 1.0f);
  const Row rows[] = {
      {"+0 and -0", {0, 0, 0}, {-0.0f, 0, 0}, true},
      {"1 and the next f32", {1, 0, 0}, {above_one, 0, 0}, false},
      {"0.001 and the next f32", {0.001f, 0, 0}, {above_milli, 0, 0}, true},
      {"below half a nanometre", {0, 0, 0}, {4e-10f, 0, 0}, true},
  };
  for (const Row& row : rows) {
    // Two triangles that share vertex a / b; one fan of both when merged.
    IrMesh m = make_mesh({row.a, {5, 0, 0}, {5, 5, 0}, row.b, {0, 5, 0}}, {{0, 1, 2}, {3, 2, 4}});
    auto result = mesh::prepare_mesh(scene_of({m}));
    ASSERT_TRUE(result.has_value()) << row.name;
    EXPECT_EQ(result->positions.size(), row.merged ? 4u : 5u) << row.name;
  }
}

// Two triangles given with a vertex list each, as files often give them:
// the corners that agree in quantised position and colour become one vertex,
// numbered in the order the corners first use them; a vertex no corner uses
// is dropped.
TEST(MeshPreparation, MergedVerticesAreNumberedByFirstUse) {
  const Vec4 white{1, 1, 1, 1}, red{1, 0, 0, 1};
  IrMesh m = make_mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {7, 7, 7}, {1, -0.0f, 0}, {1, 1, 0}, {0, 1, 0}},
                       {{0, 1, 2}, {4, 5, 6}, {6, 5, 0}});
  // Vertex 6 is at vertex 2's place but red: it stays a vertex of its own.
  m.colors = std::vector<Vec4>{white, white, white, white, white, white, red};
  mesh::merge_vertices(m);
  EXPECT_EQ(m.indices, (std::vector<std::uint64_t>{0, 1, 2, 1, 3, 4, 4, 3, 0}));
  EXPECT_EQ(m.positions, (std::vector<Vec3>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 1, 0}}));
  EXPECT_EQ(*m.colors, (std::vector<Vec4>{white, white, white, white, red}));
  EXPECT_EQ(m.face_sizes, (std::vector<std::uint16_t>{3, 3, 3}));
}

TEST(MeshPreparation, RepairsFaces) {
  struct Row {
    const char* name;
    Faces faces;
    Faces expected;  // in prepared vertex numbers
  };
  // Vertices a..f = 0..5 around a planar layout.
  const std::vector<Vec3> p = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}};
  const Row rows[] = {
      {"doubled corner with equal attributes", {{0, 0, 1, 2}}, {{0, 1, 2}}},
      {"closing duplicate", {{0, 1, 2, 0}}, {{0, 1, 2}}},
      {"a, b, a, b is dropped", {{0, 1, 0, 1}}, {}},
      {"outline traversed twice", {{0, 1, 2, 0, 1, 2}}, {{0, 1, 2}}},
      {"opposite winding duplicate", {{0, 1, 2}, {0, 2, 1}}, {{0, 1, 2}}},
      {"rotated duplicate", {{0, 1, 2}, {1, 2, 0}}, {{0, 1, 2}}},
      {"two corners and three on one vertex vanish", {{0, 1}, {2, 2, 2}, {0, 1, 2}}, {{0, 1, 2}}},
      {"quad stays a quad", {{0, 1, 2, 3}}, {{0, 1, 2, 3}}},
  };
  for (const Row& row : rows) {
    auto result = mesh::prepare_mesh(scene_of({make_mesh(p, row.faces)}));
    ASSERT_TRUE(result.has_value()) << row.name << ": " << result.error().text();
    // Compare by position so the renumbering does not matter.
    Faces got;
    for (const auto& face : faces_of(*result)) {
      std::vector<std::uint64_t> f;
      for (std::uint64_t v : face)
        for (std::uint64_t i = 0; i < p.size(); ++i)
          if (p[i] == result->positions[v]) f.push_back(i);
      got.push_back(f);
    }
    EXPECT_EQ(got, row.expected) << row.name;
  }
}

TEST(MeshPreparation, TriangulatesFacesThatVisitAVertexTwice) {
  // a, b, c, d, b, e: two triangles meeting at b, in one face with material 3.
  IrMesh loops = make_mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, -1, 0}, {2, 0, 0}},
                           {{0, 1, 2}, {0, 1, 3, 4, 1, 2}}, "Loops");
  loops.face_materials = std::vector<std::uint8_t>{7, 3};
  auto result = mesh::prepare_mesh(scene_of({loops}));
  ASSERT_TRUE(result.has_value()) << result.error().text();
  // The first loop (a, b, c) duplicates face 0 and is dropped; (b, d, e) stays.
  EXPECT_EQ(result->face_sizes, (std::vector<std::uint16_t>{3, 3}));
  EXPECT_EQ(*result->face_materials, (std::vector<std::uint8_t>{7, 3}));
  EXPECT_EQ(face_positions(*result, 1).size(), 3u);

  // A square with a square hole joined by a doubled bridge, as one face.
  IrMesh holed = make_mesh({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {1, 1, 0}, {3, 1, 0}, {3, 3, 0}, {1, 3, 0}},
                           {{0, 1, 2, 3, 0, 4, 7, 6, 5, 4}}, "Holed");
  holed.face_materials = std::vector<std::uint8_t>{5};
  result = mesh::prepare_mesh(scene_of({holed}));
  ASSERT_TRUE(result.has_value()) << result.error().text();
  EXPECT_EQ(result->face_sizes, (std::vector<std::uint16_t>(8, 3)));
  EXPECT_EQ(*result->face_materials, (std::vector<std::uint8_t>(8, 5)));
  float area = 0;
  for (std::size_t f = 0; f < 8; ++f) {
    auto t = face_positions(*result, f);
    area += mathlib::cross(t[1] - t[0], t[2] - t[0]).z / 2;  // positive: wound like the outline
  }
  EXPECT_FLOAT_EQ(area, 12.0f);
}

TEST(MeshPreparation, PlacesMeshesByInstances) {
  IrMesh a = triangle("A");
  IrMesh b = triangle("B");
  IrMesh unplaced = triangle("C");
  // B placed twice (translated by x 10, then by y 10); A by one instance; C by none.
  IrScene s = scene_of({a, b, unplaced},
                       {{translate(10, 0, 0), 1, "b1"}, {translate(0, 0, 5), 0, "a1"}, {translate(0, 10, 0), 1, "b2"}});
  auto result = mesh::prepare_mesh(s);
  ASSERT_TRUE(result.has_value()) << result.error().text();
  EXPECT_EQ(result->name, "A");
  // Placement order: A (z 5), B (x 10), C (untransformed), then B again (y 10).
  // C's triangle duplicates nothing; all four survive.
  ASSERT_EQ(result->face_sizes.size(), 4u);
  EXPECT_EQ(face_positions(*result, 0)[1], (Vec3{1, 0, 5}));
  EXPECT_EQ(face_positions(*result, 1)[1], (Vec3{11, 0, 0}));
  EXPECT_EQ(face_positions(*result, 2)[1], (Vec3{1, 0, 0}));
  EXPECT_EQ(face_positions(*result, 3)[1], (Vec3{1, 10, 0}));
}

// Normals and tangents are directions, not data with a neutral value: a mesh
// that lacks them among meshes that have them gets its own, generated from
// its faces, whichever side of the concatenation it is on.
TEST(MeshPreparation, MissingNormalsAndTangentsAreGenerated) {
  // Counter-clockwise in the XY plane: normal (0, 0, 1); V runs down, so the
  // tangent frame is mirrored: (1, 0, 0, -1).
  IrMesh bare = triangle("Bare");
  bare.uvs = std::vector<Vec2>{{0, 0}, {1, 0}, {0, -1}};
  IrMesh full = make_mesh({{5, 0, 0}, {6, 0, 0}, {5, 1, 0}}, {{0, 1, 2}}, "Full");
  full.uvs = std::vector<Vec2>{{0, 0}, {1, 0}, {0, 1}};
  full.normals = std::vector<Vec3>(3, Vec3{0, 1, 0});
  full.tangents = std::vector<Vec4>(3, Vec4{0, 1, 0, 1});
  const std::vector<Vec3> generated_normals(3, Vec3{0, 0, 1});
  const std::vector<Vec4> generated_tangents(3, Vec4{1, 0, 0, -1});
  for (bool bare_first : {true, false}) {
    auto result = mesh::prepare_mesh(bare_first ? scene_of({bare, full}) : scene_of({full, bare}));
    ASSERT_TRUE(result.has_value()) << result.error().text();
    ASSERT_TRUE(result->normals && result->tangents);
    ASSERT_EQ(result->indices.size(), 6u);
    for (std::size_t c = 0; c < 6; ++c) {
      const bool from_bare = (c < 3) == bare_first;
      const Vec3 normal = from_bare ? generated_normals[c % 3] : Vec3{0, 1, 0};
      const Vec4 tangent = from_bare ? generated_tangents[c % 3] : Vec4{0, 1, 0, 1};
      EXPECT_EQ((*result->normals)[c], normal) << c;
      EXPECT_EQ((*result->tangents)[c], tangent) << c;
    }
  }
  // A placed copy is transformed like any other: the generated normal of a
  // copy turned half a turn about x points down.
  scene::IrScene placed = scene_of({bare, full});
  scene::IrInstance turned;
  turned.mesh = 0;
  turned.transform.cols[1] = {0, -1, 0, 0};
  turned.transform.cols[2] = {0, 0, -1, 0};
  turned.transform.cols[3] = {0, 0, 3, 1};
  placed.instances = {turned};
  auto result = mesh::prepare_mesh(placed);
  ASSERT_TRUE(result.has_value()) << result.error().text();
  EXPECT_EQ((*result->normals)[0], (Vec3{0, 0, -1}));
}

TEST(MeshPreparation, OptionalArraysAreFilledWithDefaults) {
  IrMesh first = triangle("First");
  first.uvs = std::vector<Vec2>{{0.5f, 0.5f}, {1, 0}, {0, 1}};
  IrMesh second = make_mesh({{5, 0, 0}, {6, 0, 0}, {5, 1, 0}}, {{0, 1, 2}}, "Second");
  second.colors = std::vector<Vec4>{{1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}};
  auto result = mesh::prepare_mesh(scene_of({first, second}));
  ASSERT_TRUE(result.has_value()) << result.error().text();
  EXPECT_EQ(*result->uvs, (std::vector<Vec2>{{0.5f, 0.5f}, {1, 0}, {0, 1}, {0, 0}, {0, 0}, {0, 0}}));
  EXPECT_EQ(*result->colors, (std::vector<Vec4>{{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}}));
  EXPECT_FALSE(result->normals.has_value());
  EXPECT_FALSE(result->tangents.has_value());
  EXPECT_FALSE(result->face_materials.has_value());

  IrMesh empty_uvs = triangle("E");
  empty_uvs.uvs.emplace();  // present but empty: invalid for a mesh with corners
  EXPECT_FALSE(mesh::prepare_mesh(scene_of({empty_uvs})).has_value());
}

// Normals follow the inverse transpose of the instance transform, so they stay
// perpendicular to the surface under non-uniform scale; tangents follow the
// transform itself.
TEST(MeshPreparation, NonUniformScaleKeepsNormalsPerpendicular) {
  const float h = std::sqrt(0.5f);
  // A triangle in the plane x + y = 1 (normal (1, 1, 0)/sqrt 2).
  IrMesh slanted = make_mesh({{1, 0, 0}, {0, 1, 0}, {1, 0, 1}}, {{0, 1, 2}}, "Slanted");
  slanted.normals.emplace(3, Vec3{h, h, 0});
  slanted.tangents.emplace(3, Vec4{h, -h, 0, 1});
  auto result = mesh::prepare_mesh(scene_of({slanted}, {{scale(2, 1, 1), 0, "I"}}));
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->positions[0], (Vec3{2, 0, 0}));
  const float r5 = 1 / std::sqrt(5.0f);
  for (int c = 0; c < 3; ++c) {
    // Scaled plane: x / 2 + y = 1, normal (1, 2, 0)/sqrt 5; edge direction (2, -1, 0)/sqrt 5.
    expect_near((*result->normals)[c], {r5, 2 * r5, 0}, "normal");
    expect_near((*result->tangents)[c].xyz(), {2 * r5, -r5, 0}, "tangent");
    EXPECT_EQ((*result->tangents)[c].w, 1.0f);
    // Perpendicular to both edges of the placed triangle.
    auto t = face_positions(*result, 0);
    EXPECT_NEAR(mathlib::dot((*result->normals)[c], t[1] - t[0]), 0, 1e-6f);
    EXPECT_NEAR(mathlib::dot((*result->normals)[c], t[2] - t[0]), 0, 1e-6f);
  }
}

// A mirroring instance must not turn the mesh inside out: its faces are
// re-wound, so the geometric normal still points out of the cube, the carried
// normals stay outward, and tangent frames flip their handedness.
TEST(MeshPreparation, MirroringInstanceKeepsFacesOutward) {
  struct Row {
    const char* name;
    Mat4 transform;
  };
  Mat4 mirror_move = scale(1, 1, -1);
  mirror_move.at(0, 3) = 3;
  const Row rows[] = {{"mirror x", scale(-1, 1, 1)}, {"mirror z and move", mirror_move},
                      {"mirror all three", scale(-2, -1, -1)}, {"plain scale", scale(2, 2, 2)}};
  for (const Row& row : rows) {
    IrMesh c = cube();
    c.uvs.emplace();
    c.normals.emplace();
    c.tangents.emplace();
    for (const auto& face : faces_of(c)) {
      for (std::size_t i = 0; i < face.size(); ++i) {
        c.uvs->push_back({static_cast<float>(face[i]), 0});  // identifies the corner's vertex
        c.tangents->push_back({1, 0, 0, 1});
      }
    }
    mesh::compute_vertex_normals(c);  // smooth, outward
    auto result = mesh::prepare_mesh(scene_of({c}, {{row.transform, 0, "I"}}));
    ASSERT_TRUE(result.has_value()) << row.name;
    Vec3 centre{};
    for (Vec3 p : result->positions) centre += p / 8.0f;
    std::size_t corner = 0;
    for (std::size_t f = 0; f < 6; ++f) {
      auto t = face_positions(*result, f);
      Vec3 geometric = mathlib::cross(t[1] - t[0], t[2] - t[0]);
      Vec3 outward = (t[0] + t[2]) / 2.0f - centre;
      EXPECT_GT(mathlib::dot(geometric, outward), 0) << row.name << " face " << f;
      for (std::size_t i = 0; i < 4; ++i, ++corner) {
        EXPECT_GT(mathlib::dot((*result->normals)[corner], t[i] - centre), 0) << row.name << " corner " << corner;
        // Attributes travel with their corner: the uv names the source vertex.
        Vec3 source = cube().positions[static_cast<std::size_t>((*result->uvs)[corner].x)];
        expect_near(mathlib::transform_point(row.transform, source), t[i], std::string(row.name) + " uv follows corner");
        bool mirrored = mathlib::determinant(row.transform) < 0;
        EXPECT_EQ((*result->tangents)[corner].w, mirrored ? -1.0f : 1.0f) << row.name;
      }
    }
  }
}

}  // namespace
}  // namespace scene_ir
