/*
 * Feeds small OBJ texts through import_obj and checks the scene that comes out: how corners become
 * shared vertices, how groups become meshes, and which defaults fill in missing attributes. Texts
 * are first written to a scratch folder, because the importer takes a file and not a string. Later
 * tests cover text encodings, the line named when a face is bad, imports of geometry alone, and
 * files that are embedded or missing. The last one goes through load_scene_file to show that the
 * general entry point reaches the same importer.
 */
#include "duviraza/scene/format_wavefront/import_obj.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "duviraza/scene/import.hpp"
#include "stl_scratch_folder.hpp"

namespace duviraza::scene::wavefront {
namespace {

using mathlib::Vec2;
using mathlib::Vec3;
using mathlib::Vec4;
using scene_ir::scene::IrScene;
using K = SceneIoError::Kind;

// Returns the importer's result unchecked, so that tests for failures can use it too. The file
// name matters because the scene is named after its stem: "model" for the default.
std::expected<IrScene, SceneIoError> import_text(const ScratchFolder& dir, std::string_view text,
                                                 bool mesh_only = false, const std::string& name = "model.obj") {
  return import_obj(filesys::PersistentFile::file_system(dir.write(name, text)), mesh_only);
}

const char* kTriangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
const char* kSquare = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";

TEST(ObjImport, GeometryStatements) {
  ScratchFolder dir;
  struct Row {
    const char* name;
    std::string text;
    std::function<void(const IrScene&)> check;
  };
  // Each row pairs a text with a check of its own, as what is worth looking at differs from row to
  // row. File indices start at 1, those in the meshes at 0.
  const Row rows[] = {
      {"only v and f: one mesh named default", std::string(kTriangle) + "f 1 2 3\n",
       [](const IrScene& s) {
         ASSERT_EQ(s.meshes.size(), 1u);
         const auto& m = s.meshes[0];
         EXPECT_EQ(m.name, "default");
         EXPECT_EQ(m.indices, (std::vector<std::uint64_t>{0, 1, 2}));
         EXPECT_EQ(m.face_sizes, std::vector<std::uint16_t>{3});
         EXPECT_FALSE(m.uvs || m.normals || m.colors || m.tangents);
         // Face materials are present even though the scene has no materials: faces get id 0
         // unless geometry alone was asked for.
         ASSERT_TRUE(m.face_materials);
         EXPECT_EQ(*m.face_materials, std::vector<std::uint8_t>{0});
         EXPECT_TRUE(s.materials.empty() && s.textures.empty());
         ASSERT_EQ(s.instances.size(), 1u);
         EXPECT_EQ(s.instances[0].name, "default");
         EXPECT_EQ(s.name, "model");
       }},
      {"negative indices name the same vertices", std::string(kTriangle) + "f 1 2 3\nf -3 -2 -1\n",
       [](const IrScene& s) {
         // A negative index counts back from the latest vertex: with three vertices read, -3 is
         // the first, index 0. Both faces thus share the same three positions.
         EXPECT_EQ(s.meshes.at(0).indices, (std::vector<std::uint64_t>{0, 1, 2, 0, 1, 2}));
         EXPECT_EQ(s.meshes[0].positions.size(), 3u);
       }},
      {"polygons stay whole", std::string(kSquare) + "v 0.5 1.5 0\nf 1 2 3 4\nf 1 2 3 5 4\n",
       [](const IrScene& s) {
         // Polygons are not cut into triangles. face_sizes tells where each one ends in the flat
         // index list: the first 4 entries, then the next 5.
         EXPECT_EQ(s.meshes.at(0).face_sizes, (std::vector<std::uint16_t>{4, 5}));
         EXPECT_EQ(s.meshes[0].indices, (std::vector<std::uint64_t>{0, 1, 2, 3, 0, 1, 2, 4, 3}));
       }},
      {"normals without texture coordinates", std::string(kTriangle) + "vn 0 0 1\nvn 0 1 0\nvn 1 0 0\nf 1//1 2//2 3//3\n",
       [](const IrScene& s) {
         const auto& m = s.meshes.at(0);
         EXPECT_FALSE(m.uvs);
         ASSERT_TRUE(m.normals);
         EXPECT_EQ(*m.normals, (std::vector<Vec3>{{0, 0, 1}, {0, 1, 0}, {1, 0, 0}}));
       }},
      {"texture coordinates on the second face only", std::string(kSquare) + "vt 0.25 0.5 9\nvt 1 1\nf 1 2 3\nf 1/1 3/2 4/1\n",
       [](const IrScene& s) {
         const auto& m = s.meshes.at(0);
         ASSERT_TRUE(m.uvs);
         // A vertex is a combination of position and texture coordinate, so positions 1 and 3
         // appear twice, once without coordinates and once with them. That makes 3 + 3 vertices.
         // Corners without coordinates get (0, 0), and the third number of a vt is dropped.
         EXPECT_EQ(*m.uvs, (std::vector<Vec2>{{0, 0}, {0, 0}, {0, 0}, {0.25f, 0.5f}, {1, 1}, {0.25f, 0.5f}}));
       }},
      {"texture coordinates on the first face only", std::string(kSquare) + "vt 0.25 0.5\nf 1/1 2/1 3/1\nf 1 3 4\n",
       [](const IrScene& s) {
         ASSERT_TRUE(s.meshes.at(0).uvs);
         // The same filling works in the other direction, when the face without coordinates comes
         // later.
         EXPECT_EQ(*s.meshes[0].uvs, (std::vector<Vec2>{{0.25f, 0.5f}, {0.25f, 0.5f}, {0.25f, 0.5f}, {0, 0}, {0, 0}, {0, 0}}));
       }},
      {"explicit normals kept, missing ones generated",
       std::string(kSquare) + "vn 0 0 2\nf 1 2 3\nf 1//1 3//1 4//1\n",
       [](const IrScene& s) {
         const auto& m = s.meshes.at(0);
         ASSERT_TRUE(m.normals);
         ASSERT_EQ(m.normals->size(), 6u);
         // The first face has no normals, so its own is computed: corners (0,0,0), (1,0,0),
         // (1,1,0) run counter-clockwise seen from +z and give (0, 0, 1).
         for (int c = 0; c < 3; ++c) {
           EXPECT_NEAR((*m.normals)[c].z, 1.0f, 1e-6f);
           EXPECT_NEAR(std::hypot((*m.normals)[c].x, (*m.normals)[c].y), 0.0f, 1e-6f);
         }
         // Normals from the file are kept as written, not scaled to length 1.
         for (int c = 3; c < 6; ++c) EXPECT_EQ((*m.normals)[c], (Vec3{0, 0, 2}));
       }},
      {"meshes copy shared vertices; one mesh shares its own",
       std::string(kSquare) + "g a\nf 1 2 3\nf 1 3 4\ng b\nf 4 3 1\n",
       [](const IrScene& s) {
         ASSERT_EQ(s.meshes.size(), 2u);
         EXPECT_EQ(s.meshes[0].name, "a");
         EXPECT_EQ(s.meshes[0].positions.size(), 4u);
         // The two faces share file vertices 1 and 3, so the mesh needs 4 positions for its 6
         // corners.
         EXPECT_EQ(s.meshes[0].indices, (std::vector<std::uint64_t>{0, 1, 2, 0, 2, 3}));
         EXPECT_EQ(s.meshes[1].name, "b");
         // Vertices are numbered anew in each mesh, in order of first use: "f 4 3 1" puts file
         // vertex 4 at index 0.
         EXPECT_EQ(s.meshes[1].positions, (std::vector<Vec3>{{0, 1, 0}, {1, 1, 0}, {0, 0, 0}}));
         EXPECT_EQ(s.meshes[1].indices, (std::vector<std::uint64_t>{0, 1, 2}));
         ASSERT_EQ(s.instances.size(), 2u);
         EXPECT_EQ(s.instances[1].mesh, 1u);
       }},
      {"vertex colours: from the first coloured vertex on, others white",
       "v 0 0 0\nv 1 0 0 0.5\nv 0 1 0 0.1 0.2 0.3\nv 1 1 0\nf 1 2 3\ng second\nf 4 3 1\n",
       [](const IrScene& s) {
         ASSERT_EQ(s.meshes.size(), 2u);
         ASSERT_TRUE(s.meshes[0].colors);
         // The first vertex came before any colour and is filled in as white. A lone 0.5 sets red,
         // and the missing green and blue are 1.
         EXPECT_EQ(*s.meshes[0].colors, (std::vector<Vec4>{{1, 1, 1, 1}, {0.5f, 1, 1, 1}, {0.1f, 0.2f, 0.3f, 1}}));
         ASSERT_TRUE(s.meshes[1].colors);
         // File vertex 4 has no colour although coloured ones precede it, so it is white as well.
         EXPECT_EQ(*s.meshes[1].colors, (std::vector<Vec4>{{1, 1, 1, 1}, {0.1f, 0.2f, 0.3f, 1}, {1, 1, 1, 1}}));
       }},
      {"group names: bare g is unnamed, empty groups only rename",
       std::string(kTriangle) + "g\nf 1 2 3\ng a\ng b\no left arm\nf 1 2 3\n",
       [](const IrScene& s) {
         // Groups a and b hold no faces and leave no mesh behind. The name in force when the next
         // face arrives is the one from the o statement, cut at its first blank.
         ASSERT_EQ(s.meshes.size(), 2u);
         EXPECT_EQ(s.meshes[0].name, "unnamed");
         EXPECT_EQ(s.meshes[1].name, "left");
       }},
      {"continued face line", std::string(kTriangle) + "f 1 2 \\  \n3\n",
       [](const IrScene& s) { EXPECT_EQ(s.meshes.at(0).face_sizes, std::vector<std::uint16_t>{3}); }},
      {"unknown statements, comments, broken numbers",
       "# comment\ns 1\nl 1 2\nvp 1\nv 1 x 3\n\tv 2 0 0\r\nv\nmg 1\nf 1 2 3\nV 9 9 9\n",
       [](const IrScene& s) {
         // A coordinate that is no number reads as 0, so "v 1 x 3" is (1, 0, 3), and a bare v is
         // the origin. Neither is skipped, since that would shift the indices of all vertices
         // after it.
         EXPECT_EQ(s.meshes.at(0).positions, (std::vector<Vec3>{{1, 0, 3}, {2, 0, 0}, {0, 0, 0}}));
         EXPECT_FALSE(s.meshes[0].colors);
       }},
      {"UTF-8 byte-order mark before the first statement", std::string("\xef\xbb\xbf") + kTriangle + "f 1 2 3\n",
       [](const IrScene& s) { EXPECT_EQ(s.meshes.at(0).positions.size(), 3u); }},
      {"ISO-8859-1 names", std::string(kTriangle) + "g caf\xe9\nf 1 2 3\n",
       [](const IrScene& s) { EXPECT_EQ(s.meshes.at(0).name, "caf\xc3\xa9"); }},
      {"empty file", "", [](const IrScene& s) { EXPECT_TRUE(s.meshes.empty() && s.instances.empty()); }},
      {"face of 65535 corners", [] {
         // 65535 is the largest count a std::uint16_t in face_sizes can hold. The corners cycle
         // through 1, 2, 3; one corner more is refused, as the test of bad faces shows.
         std::string t = kTriangle;
         t += "f";
         for (int i = 0; i < 65535; ++i) t += " " + std::to_string(i % 3 + 1);
         return t + "\n";
       }(),
       [](const IrScene& s) { EXPECT_EQ(s.meshes.at(0).face_sizes, std::vector<std::uint16_t>{65535}); }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto scene = import_text(dir, r.text);
    ASSERT_TRUE(scene) << scene.error().debug_string();
    r.check(*scene);
    for (const auto& m : scene->meshes) EXPECT_TRUE(m.is_valid());
  }
}

// The colour row above needs care: a fourth token of any kind colours a vertex.
TEST(ObjImport, AnyFourthTokenColoursTheVertex) {
  ScratchFolder dir;
  // The # after the coordinates does not start a comment here: it counts as the fourth token. It
  // is no number, and unlike a broken coordinate, which reads as 0, a broken colour part reads as
  // 1, hence white.
  auto scene = import_text(dir, "v 0 0 0 # note\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  ASSERT_TRUE(scene);
  ASSERT_TRUE(scene->meshes.at(0).colors);
  EXPECT_EQ(scene->meshes[0].colors->at(0), (Vec4{1, 1, 1, 1}));
}

TEST(ObjImport, TextEncodings) {
  ScratchFolder dir;
  const std::string utf8 = std::string(kTriangle) + "g \xc3\xa9t\xc3\xa9\nf 1 2 3\n";
  // Writes the byte order mark and then two bytes per unit. ASCII characters need just a zero byte
  // beside them; the name is spelled out in units because its é is two bytes in the UTF-8 literal
  // but one unit in UTF-16.
  auto to_utf16 = [&](bool big_endian) {
    std::string out = big_endian ? "\xfe\xff" : "\xff\xfe";
    for (unsigned char c : std::string(kTriangle) + "g ") out += big_endian ? std::string{'\0', char(c)} : std::string{char(c), '\0'};
    for (char16_t u : {u'\u00e9', u't', u'\u00e9', u'\n'})
      out += big_endian ? std::string{char(u >> 8), char(u & 0xff)} : std::string{char(u & 0xff), char(u >> 8)};
    for (unsigned char c : std::string("f 1 2 3\n"))
      out += big_endian ? std::string{'\0', char(c)} : std::string{char(c), '\0'};
    return out;
  };
  for (const auto& text : {utf8, to_utf16(false), to_utf16(true)}) {
    auto scene = import_text(dir, text);
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->meshes.at(0).name, "\xc3\xa9t\xc3\xa9");
    EXPECT_EQ(scene->meshes[0].positions.size(), 3u);
  }
  // Three kinds of broken UTF-16: a text ending in half a unit, a high surrogate followed by a
  // plain v, and a low surrogate on its own. The lengths are given because the zero bytes would
  // otherwise end the strings early.
  for (const std::string& bad : {std::string("\xff\xfev\0 ", 5), std::string("\xff\xfe\x00\xd8v\0", 6),
                                std::string("\xfe\xff\xdc\x00", 4)}) {
    auto scene = import_text(dir, bad);
    ASSERT_FALSE(scene);
    EXPECT_EQ(scene.error().kind, K::UnsupportedFormat);
  }
}

TEST(ObjImport, BadFacesNameTheLine) {
  ScratchFolder dir;
  struct Row {
    std::string text;
    const char* message;
  };
  const std::string t = kTriangle;
  const Row rows[] = {
      {t + "f 0 1 2\n", "line 4: position index 0 is out of range"},
      {t + "f 1 2 4\nv 1 1 1\n", "line 4: position index 4 is out of range"},
      {t + "f 1 2 -4\n", "line 4: position index -4 is out of range"},
      {t + "f 4294967297 2 3\n", "line 4: position index 4294967297 is out of range"},
      {t + "f -4294967295 2 3\n", "line 4: position index -4294967295 is out of range"},
      {t + "vt 0 0\nf 1/1 2/2 3\n", "line 5: texture-coordinate index 2 is out of range"},
      {t + "vt 0 0\nf 1/1 2/1 3\n", "line 5: face has incomplete texture-coordinate attributes"},
      {t + "vn 0 0 1\nf 1//1 2//1 3\n", "line 5: face has incomplete normal attributes"},
      {t + "f 1 2\n", "line 4: face has only 2 vertices; at least 3 are required"},
      {t + "f\n", "line 4: face has only 0 vertices; at least 3 are required"},
      {t + "f a 2 3\n", "line 4: face vertex 'a' has no valid position index"},
      {t + "f +1 2 3\n", "line 4: face vertex '+1' has no valid position index"},
      {t + "f /1 2 3\n", "line 4: face vertex '/1' has no valid position index"},
      {t + "f 1/x 2 3\n", "line 4: texture-coordinate index 'x' is invalid"},
      {t + "f 1//- 2 3\n", "line 4: normal index '-' is invalid"},
      {t + "vn 0 0 1\nf 1//1 2//1 3//9\n", "line 5: normal index 9 is out of range"},
      {"\n# c\n" + t + "f 1 2 \\\n 3 0\n", "line 6: position index 0 is out of range"},
      {[&] {
         // One corner more than the 16-bit face size can count. The text also ends without a line
         // break, and its last statement is still read.
         std::string s = t + "f";
         for (int i = 0; i < 65536; ++i) s += " 1";
         return s;
       }(),
       "line 4: face has too many vertices"},
  };
  for (const Row& r : rows) {
    auto scene = import_text(dir, r.text);
    ASSERT_FALSE(scene) << r.message;
    EXPECT_EQ(scene.error(), SceneIoError::of(K::InvalidObj, r.message));
  }
}

TEST(ObjImport, MeshOnlyIgnoresMaterials) {
  ScratchFolder dir;
  dir.write("m.mtl", "newmtl wood\nKd 1 0 0\n");
  auto scene = import_text(dir, std::string("mtllib m.mtl\n") + kTriangle + "usemtl wood\nf 1 2 3\n", true);
  ASSERT_TRUE(scene);
  // The ids are absent altogether, not filled with zeros, so a caller can tell geometry alone from
  // a scene that uses a single material.
  EXPECT_FALSE(scene->meshes.at(0).face_materials);
  EXPECT_TRUE(scene->materials.empty());
}

// An embedded file has no content and gives an empty scene; a file that
// cannot be read is reported, never taken for an empty one.
TEST(ObjImport, EmbeddedFilesAreEmptyAndMissingFilesAreReported) {
  auto embedded = import_obj(filesys::PersistentFile::embedded("builtin/cube.obj"), false);
  ASSERT_TRUE(embedded);
  EXPECT_TRUE(embedded->meshes.empty());
  // The name comes from the path, so even a scene without content has one.
  EXPECT_EQ(embedded->name, "cube");
  auto missing = import_obj(filesys::PersistentFile::file_system("/nonexistent/folder/cube.obj"), false);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), SceneIoError::of(SceneIoError::Kind::IoError, "No such file or directory"));
}

TEST(ObjImport, SceneEntryRoutesObjFiles) {
  ScratchFolder dir;
  const auto path = dir.write("MESH.OBJ", std::string(kTriangle) + "f 1 2 3\n");
  auto scene = load_scene_file(filesys::PersistentFile::file_system(path), false);
  ASSERT_TRUE(scene);
  // Case is ignored in choosing the importer but kept in the scene's name.
  EXPECT_EQ(scene->name, "MESH");
}

}  // namespace
}  // namespace duviraza::scene::wavefront
