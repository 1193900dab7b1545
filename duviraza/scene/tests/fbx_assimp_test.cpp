/*
 * Tests the FBX importer on files made during the run: one exported by Assimp, others put together
 * node by node with the binary writer. A test writes its files to a scratch folder, captures
 * stderr around the import and checks the result, and in places the log, against the data the file
 * was made from. Damaged and foreign files are covered too; they must come back as an error or as
 * a valid scene. The capture has to be closed before a fatal assertion can leave the test, because
 * GoogleTest allows one stderr capture at a time.
 */
#include <gtest/gtest.h>

#include <assimp/Exporter.hpp>
#include <assimp/material.h>
#include <assimp/scene.h>

#include <algorithm>
#include <string>
#include <vector>

#include "duviraza/scene/format_fbx/import_fbx.hpp"
#include "fbx_binary_writer.hpp"
#include "stl_scratch_folder.hpp"

namespace duviraza::scene::fbx {
namespace {

using mathlib::Vec2;
using mathlib::Vec3;
using mathlib::Vec4;

// The second part needs its explicit length of 6: the pixel bytes contain zeros, and a plain C
// string would end at the first one.
const std::string kRedBlue = std::string("P6\n2 1\n255\n") + std::string("\xff\x00\x00\x00\x00\xff", 6);

// Two quads sharing an edge (6 positions, 8 corners), UVs per corner, one
// material with a diffuse colour and a diffuse texture file. Assimp writes
// it as a binary FBX file; the importer must give the same polygons back.
std::unique_ptr<aiScene> make_scene() {
  // The raw allocations below become the scene's: Assimp's destructors free the nodes, meshes,
  // materials and their arrays, so arrays must come from `new[]` and nothing here may be freed by
  // hand.
  auto scene = std::make_unique<aiScene>();
  scene->mRootNode = new aiNode("RootNode");
  auto* child = new aiNode("Panel");
  child->mParent = scene->mRootNode;
  // Scale 1, identity rotation and a translation of (5, 0, -2), which the test reads back from the
  // fourth column of the instance transform.
  child->mTransformation = aiMatrix4x4(aiVector3D(1, 1, 1), aiQuaternion(), aiVector3D(5, 0, -2));
  child->mNumMeshes = 1;
  child->mMeshes = new unsigned[1]{0};
  scene->mRootNode->mNumChildren = 1;
  scene->mRootNode->mChildren = new aiNode*[1]{child};

  auto* mat = new aiMaterial();
  aiString name("Paint");
  mat->AddProperty(&name, AI_MATKEY_NAME);
  aiColor3D diffuse(0.8f, 0.2f, 0.2f);
  mat->AddProperty(&diffuse, 1, AI_MATKEY_COLOR_DIFFUSE);
  aiString tex("wood.ppm");
  mat->AddProperty(&tex, AI_MATKEY_TEXTURE_DIFFUSE(0));
  scene->mNumMaterials = 1;
  scene->mMaterials = new aiMaterial*[1]{mat};

  auto* mesh = new aiMesh();
  mesh->mName = "PanelMesh";
  mesh->mMaterialIndex = 0;
  mesh->mPrimitiveTypes = aiPrimitiveType_POLYGON;
  // Corners 0 to 3 form the first quad and 4 to 7 the second. Corners 1 and 4 share a position,
  // and so do 2 and 7, which leaves 6 distinct points out of 8.
  const aiVector3D corners[8] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}};
  mesh->mNumVertices = 8;
  mesh->mVertices = new aiVector3D[8];
  mesh->mNormals = new aiVector3D[8];
  mesh->mTextureCoords[0] = new aiVector3D[8];
  mesh->mNumUVComponents[0] = 2;
  for (int i = 0; i < 8; ++i) {
    mesh->mVertices[i] = corners[i];
    mesh->mNormals[i] = {0, 0, 1};
    // UVs follow from the position, so the test can recompute them after the import: corner 6 at
    // (2, 1) gets (1, 1).
    mesh->mTextureCoords[0][i] = {corners[i].x / 2, corners[i].y, 0};
  }
  mesh->mNumFaces = 2;
  mesh->mFaces = new aiFace[2];
  for (unsigned f = 0; f < 2; ++f) {
    mesh->mFaces[f].mNumIndices = 4;
    // Each corner has its own vertex, so the indices just count up: face 1 gets 4, 5, 6, 7.
    mesh->mFaces[f].mIndices = new unsigned[4]{4 * f, 4 * f + 1, 4 * f + 2, 4 * f + 3};
  }
  scene->mNumMeshes = 1;
  scene->mMeshes = new aiMesh*[1]{mesh};
  return scene;
}

TEST(FbxAssimpFile, BinaryFbxRoundTripsMeshUvsAndMaterial) {
  ScratchFolder dir;
  dir.write("wood.ppm", kRedBlue);
  const auto path = dir.path() / "panel.fbx";
  {
    auto scene = make_scene();
    Assimp::Exporter exporter;
    ASSERT_EQ(exporter.Export(scene.get(), "fbxa", path.string()), AI_SUCCESS) << exporter.GetErrorString();
  }
  for (bool mesh_only : {false, true}) {
    testing::internal::CaptureStderr();
    auto scene = import_fbx(filesys::PersistentFile::file_system(path), mesh_only, QUODA_FBX_READER);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(scene) << log;
    EXPECT_EQ(scene->name, "panel");
    ASSERT_EQ(scene->meshes.size(), 1u) << log;
    const auto& mesh = scene->meshes[0];
    EXPECT_EQ(mesh.face_sizes, (std::vector<std::uint16_t>{4, 4}));
    // Corners at one position share one control point again.
    ASSERT_EQ(mesh.positions.size(), 6u);
    ASSERT_EQ(mesh.indices.size(), 8u);
    // Corners 1 and 4 were separate vertices at (1, 0, 0) in the Assimp mesh, and 2 and 7 at (1,
    // 1, 0); equal indices show that each pair is one point again.
    EXPECT_EQ(mesh.indices[1], mesh.indices[4]);
    EXPECT_EQ(mesh.indices[2], mesh.indices[7]);
    for (std::size_t c = 0; c < 8; ++c) {
      const Vec3 p = mesh.positions[mesh.indices[c]];
      ASSERT_TRUE(mesh.uvs);
      // UVs are stored per corner, so `c` indexes them directly while the position goes through
      // `indices`. Halves of 0, 1 and 2 are exact floats, which allows the equality test.
      EXPECT_EQ((*mesh.uvs)[c], (Vec2{p.x / 2, p.y})) << c;
      ASSERT_TRUE(mesh.normals);
      EXPECT_NEAR((*mesh.normals)[c].z, 1.0f, 1e-6f);
    }
    // Corner 6 keeps its local position: the instance's translation must not be baked into the
    // mesh.
    EXPECT_EQ(mesh.positions[mesh.indices[6]], (Vec3{2, 1, 0}));
    ASSERT_EQ(scene->instances.size(), 1u);
    EXPECT_EQ(scene->instances[0].name, "Panel");
    EXPECT_EQ(scene->instances[0].transform.cols[3], (Vec4{5, 0, -2, 1}));
    // Geometry-only import leaves out materials, textures and the per-face material list, so the
    // checks below do not apply.
    if (mesh_only) {
      EXPECT_TRUE(scene->materials.empty() && scene->textures.empty());
      EXPECT_FALSE(mesh.face_materials);
      continue;
    }
    ASSERT_EQ(scene->materials.size(), 1u) << log;
    EXPECT_EQ(scene->materials[0].base_color, (Vec4{0.8f, 0.2f, 0.2f, 1}));
    EXPECT_EQ(scene->materials[0].base_color_texture, 0u) << log;
    ASSERT_EQ(scene->textures.size(), 1u);
    EXPECT_EQ(scene->textures[0].pixels, (std::vector<Vec4>{{1, 0, 0, 1}, {0, 0, 1, 1}}));
    ASSERT_TRUE(mesh.face_materials);
    EXPECT_EQ(*mesh.face_materials, (std::vector<std::uint8_t>{0, 0}));
    EXPECT_NE(log.find("[formatio::fbx] Importing 'panel.fbx' ("), std::string::npos);
    EXPECT_NE(log.find("[formatio::fbx] Converted 1 mesh instances\n"), std::string::npos);
  }
}

// A binary FBX file written by our own container writer: one model with a
// geometry of two quads and a triangle under two materials, a named UV set,
// and a texture file beside the FBX file.
std::string two_material_panel() {
  // References into `top` can dangle once it grows, so each top-level section is filled before the
  // next `emplace_back`.
  std::vector<FbxBinaryNode> top;
  FbxBinaryNode& header = top.emplace_back("FBXHeaderExtension");
  header.child("FBXHeaderVersion").i32(1003);
  header.child("FBXVersion").i32(7400);
  FbxBinaryNode& settings = top.emplace_back("GlobalSettings");
  settings.child("Version").i32(1000);
  settings.child("Properties70").p("UnitScaleFactor", "double", {1.0});

  FbxBinaryNode& objects = top.emplace_back("Objects");
  FbxBinaryNode& geometry = objects.child("Geometry");
  geometry.i64(100).str(std::string("PanelMesh\0\x01Geometry", 18)).str("Mesh");
  geometry.child("Vertices").f64_array({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 2, 0, 0, 2, 1, 0, 3, 0, 0});
  // Polygons end with a negated (bitwise not) index: quads 0 1 2 3 and
  // 1 4 5 2, triangle 4 6 5.
  geometry.child("PolygonVertexIndex").i32_array({0, 1, 2, ~3, 1, 4, 5, ~2, 4, 6, ~5});
  geometry.child("GeometryVersion").i32(124);
  FbxBinaryNode& normals = fbx_layer_element(geometry, "LayerElementNormal", "", "ByPolygonVertex", "Direct");
  std::vector<double> n;
  // One normal per polygon corner: 4 + 4 + 3 = 11.
  for (int c = 0; c < 11; ++c) n.insert(n.end(), {0, 0, 1});
  normals.child("Normals").f64_array(n);
  FbxBinaryNode& uv = fbx_layer_element(geometry, "LayerElementUV", "UVMap", "ByPolygonVertex", "IndexToDirect");
  // Seven UV pairs, picked by the 11 entries of `UVIndex`, one per corner. Pair 6, (0.25, 0.25),
  // belongs to the triangle alone, so its corners at points 4 and 5 differ in UV from the second
  // quad's corners at the same points.
  uv.child("UV").f64_array({0, 0, 0.5, 0, 0.5, 1, 0, 1, 1, 0, 1, 1, 0.25, 0.25});
  uv.child("UVIndex").i32_array({0, 1, 2, 3, 1, 4, 5, 2, 6, 6, 6});
  FbxBinaryNode& mats = fbx_layer_element(geometry, "LayerElementMaterial", "", "ByPolygon", "IndexToDirect");
  // One entry per polygon, giving the position of a material among those connected to the model:
  // the middle polygon uses the second.
  mats.child("Materials").i32_array({0, 1, 0});
  FbxBinaryNode& layer = geometry.child("Layer");
  layer.i32(0);
  layer.child("Version").i32(100);
  for (const char* type : {"LayerElementNormal", "LayerElementUV", "LayerElementMaterial"}) {
    FbxBinaryNode& e = layer.child("LayerElement");
    e.child("Type").str(type);
    e.child("TypedIndex").i32(0);
  }

  FbxBinaryNode& model = objects.child("Model");
  // Binary FBX stores an object's name and class in one string, split by the bytes 0 and 1. The
  // length 12 covers 5 + 2 + 5 bytes; without it the string would stop at the zero.
  model.i64(200).str(std::string("Panel\0\x01Model", 12)).str("Mesh");
  model.child("Version").i32(232);
  model.child("Properties70").p("Lcl Translation", "Lcl Translation", {5, 0, -2});

  FbxBinaryNode& paint = objects.child("Material");
  paint.i64(300).str(std::string("Paint\0\x01Material", 15)).str("");
  paint.child("Version").i32(102);
  paint.child("ShadingModel").str("phong");
  paint.child("Properties70").p("DiffuseColor", "Color", {0.8, 0.2, 0.2});
  FbxBinaryNode& metal = objects.child("Material");
  metal.i64(301).str(std::string("Metal\0\x01Material", 15)).str("");
  metal.child("Version").i32(102);
  metal.child("ShadingModel").str("phong");
  metal.child("Properties70").p("DiffuseColor", "Color", {0.5, 0.5, 0.5});

  FbxBinaryNode& texture = objects.child("Texture");
  texture.i64(400).str(std::string("wood\0\x01Texture", 13)).str("");
  texture.child("Type").str("TextureVideoClip");
  texture.child("Version").i32(202);
  texture.child("TextureName").str(std::string("wood\0\x01Texture", 13));
  // The absolute name points nowhere in the scratch folder. Only the relative one, with its
  // backslash read as a separator, matches the file the test writes under model/tex.
  texture.child("FileName").str("C:\\Users\\artist\\wood.ppm");
  texture.child("RelativeFilename").str("tex\\wood.ppm");

  FbxBinaryNode& connections = top.emplace_back("Connections");
  // Each entry names the child first, then the parent; 0 is the scene root. Paint (300) is
  // connected before Metal (301), and that order gives the slots 0 and 1 that `Materials` refers
  // to. The `OP` entry ties the texture to one property of the material instead of the whole
  // object.
  connections.child("C").str("OO").i64(100).i64(200);
  connections.child("C").str("OO").i64(200).i64(0);
  connections.child("C").str("OO").i64(300).i64(200);
  connections.child("C").str("OO").i64(301).i64(200);
  connections.child("C").str("OP").i64(400).i64(300).str("DiffuseColor");
  return write_fbx_binary(top);
}

TEST(FbxAssimpFile, BinaryFbxWithTwoMaterialsKeepsPolygonsAndSlots) {
  ScratchFolder dir;
  dir.write("model/tex/wood.ppm", kRedBlue);
  const auto path = dir.write("model/panel.fbx", two_material_panel());
  testing::internal::CaptureStderr();
  auto scene = import_fbx(filesys::PersistentFile::file_system(path), false, QUODA_FBX_READER);
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(scene) << log;
  ASSERT_EQ(scene->meshes.size(), 1u) << log;
  const auto& mesh = scene->meshes[0];
  EXPECT_EQ(mesh.positions.size(), 7u);
  ASSERT_EQ(mesh.face_sizes.size(), 3u);
  ASSERT_TRUE(mesh.face_materials && mesh.uvs && mesh.normals) << log;
  ASSERT_EQ(scene->materials.size(), 2u) << log;
  // Every face keeps its corner count and its material: Paint has the first
  // quad and the triangle, Metal the second quad.
  std::vector<std::uint16_t> paint_sizes, metal_sizes;
  // Sizes are grouped by material rather than compared by face position, so the test accepts faces
  // in another order, for example sorted by material.
  for (std::size_t f = 0; f < 3; ++f)
    ((*mesh.face_materials)[f] == 0 ? paint_sizes : metal_sizes).push_back(mesh.face_sizes[f]);
  std::sort(paint_sizes.begin(), paint_sizes.end());
  EXPECT_EQ(paint_sizes, (std::vector<std::uint16_t>{3, 4}));
  EXPECT_EQ(metal_sizes, (std::vector<std::uint16_t>{4}));
  EXPECT_EQ(scene->materials[0].base_color, (Vec4{0.8f, 0.2f, 0.2f, 1}));
  EXPECT_EQ(scene->materials[1].base_color, (Vec4{0.5f, 0.5f, 0.5f, 1}));
  EXPECT_EQ(scene->materials[0].base_color_texture, 0u) << log;
  ASSERT_EQ(scene->textures.size(), 1u);
  EXPECT_EQ(scene->textures[0].name, "wood.ppm");
  // UVs follow their corners.
  for (std::size_t c = 0; c < mesh.indices.size(); ++c) {
    // Corners are recognised by position, since their order is not fixed either. The two positions
    // checked settle the UV: x = 3 occurs only in the triangle and (0, 1) only in the first quad.
    // A corner at (2, 0) could have (1, 0) from the quad or (0.25, 0.25) from the triangle, so it
    // is left out.
    const Vec3 p = mesh.positions[mesh.indices[c]];
    const Vec2 uv = (*mesh.uvs)[c];
    if (p.x == 3) {
      EXPECT_EQ(uv, (Vec2{0.25f, 0.25f}));
    } else if (p.x == 0 && p.y == 1) {
      EXPECT_EQ(uv, (Vec2{0, 1}));
    }
  }
  EXPECT_EQ(scene->instances.at(0).transform.cols[3], (Vec4{5, 0, -2, 1}));
  EXPECT_EQ(scene->instances[0].name, "Panel");
}

TEST(FbxAssimpFile, UnreadableFilesFailAsUnsupported) {
  ScratchFolder dir;
  struct Row {
    const char* name;
    filesys::PersistentFile file;
    const char* first_line;
  };
  // The embedded entry is logged by its last path component and with 0 bytes. The OBJ text is four
  // lines of 8 bytes, 32 in all. The last entry stops after 20 characters and three control bytes,
  // with no nodes following.
  const Row rows[] = {
      {"embedded", filesys::PersistentFile::embedded("builtin/x.fbx"), "[formatio::fbx] Importing 'x.fbx' (0 bytes)"},
      {"an OBJ named .fbx", filesys::PersistentFile::file_system(dir.write("obj.fbx", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n")),
       "[formatio::fbx] Importing 'obj.fbx' (32 bytes)"},
      {"truncated binary", filesys::PersistentFile::file_system(dir.write("cut.fbx", std::string("Kaydara FBX Binary  \0\x1a\0", 23))),
       "[formatio::fbx] Importing 'cut.fbx' (23 bytes)"},
  };
  for (const Row& r : rows) {
    testing::internal::CaptureStderr();
    auto scene = import_fbx(r.file, false, QUODA_FBX_READER);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_FALSE(scene) << r.name;
    EXPECT_EQ(scene.error().kind, SceneIoError::Kind::UnsupportedFormat) << r.name;
    // The log must open with the import line and go straight on to the failure, so nothing may be
    // printed between them.
    EXPECT_TRUE(log.starts_with(std::string(r.first_line) + "\n[formatio::fbx] Failed to parse '")) << log;
  }
}

}  // namespace
}  // namespace duviraza::scene::fbx

namespace duviraza::scene::fbx {
namespace {

// Damaged copies of a valid binary file (cut short, or with bytes
// overwritten) end as a scene or as `UnsupportedFormat`, never as a crash.
TEST(FbxAssimpFile, DamagedBinaryFilesNeverCrash) {
  ScratchFolder dir;
  const std::string good = two_material_panel();
  std::vector<std::string> damaged;
  // Truncated copies of 27, 88, 149 bytes and so on, up to the length of the valid file.
  for (std::size_t n = 27; n < good.size(); n += 61) damaged.push_back(good.substr(0, n));
  for (std::size_t at = 27; at < good.size(); at += 37) {
    std::string d = good;
    // XOR with a non-zero mask changes the byte whatever it held, which overwriting with a
    // constant would not guarantee.
    d[at] = static_cast<char>(d[at] ^ 0xA5);
    if (at + 3 < d.size()) d[at + 3] = '\xff';
    damaged.push_back(std::move(d));
  }
  int failed = 0;
  for (const std::string& bytes : damaged) {
    testing::internal::CaptureStderr();
    auto scene = import_fbx(filesys::PersistentFile::file_system(dir.write("d.fbx", bytes)), false, QUODA_FBX_READER);
    testing::internal::GetCapturedStderr();
    if (!scene) {
      ++failed;
      EXPECT_EQ(scene.error().kind, SceneIoError::Kind::UnsupportedFormat);
    } else {
      // Damage need not stop the reader, but whatever scene it then returns must still hold valid
      // meshes.
      for (const auto& m : scene->meshes) EXPECT_TRUE(m.is_valid());
    }
  }
  // Guards the test itself: if no copy were refused, the damage would not be reaching the
  // importer's error path.
  EXPECT_GT(failed, 0);
}

}  // namespace
}  // namespace duviraza::scene::fbx

namespace duviraza::scene::fbx {
namespace {

// A binary FBX file of one triangle under one material whose Properties70
// list is filled by `fill`, optionally naming the tool that wrote it.
template <class Fill>
std::string one_material_triangle(const std::string& creator, Fill fill) {
  std::vector<FbxBinaryNode> top;
  FbxBinaryNode& header = top.emplace_back("FBXHeaderExtension");
  header.child("FBXHeaderVersion").i32(1003);
  header.child("FBXVersion").i32(7400);
  // An empty `creator` leaves out both nodes, so the file names no tool; otherwise the name goes
  // into the header extension and at top level.
  if (!creator.empty()) {
    header.child("Creator").str(creator);
    top.emplace_back("Creator").str(creator);
  }
  FbxBinaryNode& objects = top.emplace_back("Objects");
  FbxBinaryNode& geometry = objects.child("Geometry");
  geometry.i64(100).str(std::string("Tri\0\x01Geometry", 12)).str("Mesh");
  geometry.child("Vertices").f64_array({0, 0, 0, 1, 0, 0, 0, 1, 0});
  geometry.child("PolygonVertexIndex").i32_array({0, 1, ~2});
  geometry.child("GeometryVersion").i32(124);
  // `AllSame` applies the single index 0 to the whole mesh, so one entry is enough.
  FbxBinaryNode& mats = fbx_layer_element(geometry, "LayerElementMaterial", "", "AllSame", "IndexToDirect");
  mats.child("Materials").i32_array({0});
  FbxBinaryNode& layer = geometry.child("Layer");
  layer.i32(0);
  layer.child("Version").i32(100);
  FbxBinaryNode& e = layer.child("LayerElement");
  e.child("Type").str("LayerElementMaterial");
  e.child("TypedIndex").i32(0);
  FbxBinaryNode& model = objects.child("Model");
  model.i64(200).str(std::string("Tri\0\x01Model", 9)).str("Mesh");
  model.child("Version").i32(232);
  FbxBinaryNode& material = objects.child("Material");
  material.i64(300).str(std::string("Paint\0\x01Material", 15)).str("");
  material.child("Version").i32(102);
  material.child("ShadingModel").str("phong");
  // `fill` gets the fresh property list and adds the entries under test; nothing else is written
  // to it.
  fill(material.child("Properties70"));
  FbxBinaryNode& connections = top.emplace_back("Connections");
  connections.child("C").str("OO").i64(100).i64(200);
  connections.child("C").str("OO").i64(200).i64(0);
  connections.child("C").str("OO").i64(300).i64(200);
  return write_fbx_binary(top);
}

void flag(FbxBinaryNode& props, const std::string& name, std::int32_t value) {
  // Written field by field: name, type, an empty label, the flag "A", then the value as a 32-bit
  // integer.
  props.child("P").str(name).str("Bool").str("").str("A").i32(value);
}

// Roughness and metalness of files made by several tools: values the file
// stores for its physically based material are read as stored, values
// derived from a classic material are clamped to 0..1.
TEST(FbxAssimpFile, MaterialRoughnessAndMetalness) {
  struct Row {
    const char* name;
    std::string bytes;
    float roughness;
    float metalness;
    Vec4 base_color;
  };
  const Vec4 white{1, 1, 1, 1};
  const Row rows[] = {
      {"classic material, shininess 1024", one_material_triangle("", [](FbxBinaryNode& p) {
         // Blender's formula, given further down, turned around is r = 1 - sqrt(shininess) / 10.
         // For 1024 that is 1 - 3.2 = -2.2, which clamps to the expected 0.
         p.p("DiffuseColor", "Color", {0.8, 0.2, 0.2}).p("ShininessExponent", "Number", {1024});
       }),
       0.0f, 0.0f, {0.8f, 0.2f, 0.2f, 1}},
      {"classic material, no shininess", one_material_triangle("", [](FbxBinaryNode& p) {
         p.p("DiffuseColor", "Color", {0.5, 0.5, 0.5});
       }),
       1.0f, 0.0f, {0.5f, 0.5f, 0.5f, 1}},
      {"3ds Max physical material", one_material_triangle("", [](FbxBinaryNode& p) {
         // By the same formula shininess 32 would give a roughness near 0.43, so the expected 0.5
         // shows that the stored physical value wins.
         p.p("ShininessExponent", "Number", {32})
             .p("3dsMax|Parameters|base_color", "ColorAndAlpha", {0.5, 0.25, 0.125, 1})
             .p("3dsMax|Parameters|metalness", "Float", {0.25})
             .p("3dsMax|Parameters|roughness", "Float", {0.5});
         flag(p, "3dsMax|Parameters|roughness_inv", 0);
       }),
       0.5f, 0.25f, {0.5f, 0.25f, 0.125f, 1}},
      {"3ds Max physical material storing glossiness", one_material_triangle("", [](FbxBinaryNode& p) {
         // The inversion flag turns 0.25 into 1 - 0.25 = 0.75. Metalness 1.5 is expected as 1, and
         // the base colour, which is not stored, as white.
         p.p("3dsMax|Parameters|metalness", "Float", {1.5}).p("3dsMax|Parameters|roughness", "Float", {0.25});
         flag(p, "3dsMax|Parameters|roughness_inv", 1);
       }),
       0.75f, 1.0f, white},
      {"3ds Max PBR material with glossiness", one_material_triangle("", [](FbxBinaryNode& p) {
         p.p("3dsMax|main|basecolor", "ColorAndAlpha", {0.25, 0.5, 1, 1})
             .p("3dsMax|main|metalness", "Float", {0.75})
             .p("3dsMax|main|roughness", "Float", {0.125});
         // This switch is an integer property, so `flag`, which writes a Bool, does not fit. It
         // inverts the value: 1 - 0.125 = 0.875.
         p.child("P").str("3dsMax|main|useGlossiness").str("Integer").str("").str("A").i32(1);
       }),
       0.875f, 0.75f, {0.25f, 0.5f, 1, 1}},
      {"Maya standard surface", one_material_triangle("", [](FbxBinaryNode& p) {
         p.p("Maya|baseColor", "Color", {0.5, 0.5, 0.25})
             .p("Maya|metalness", "Float", {0.25})
             .p("Maya|specularRoughness", "Float", {0.5});
       }),
       0.5f, 0.25f, {0.5f, 0.5f, 0.25f, 1}},
      {"Maya Stingray material", one_material_triangle("", [](FbxBinaryNode& p) {
         p.p("ShininessExponent", "Number", {32})
             .p("Maya|base_color", "Vector3D", {0.5, 0.25, 0.25})
             .p("Maya|metallic", "Float", {0.25})
             .p("Maya|roughness", "Float", {0.5});
       }),
       0.5f, 0.25f, {0.5f, 0.25f, 0.25f, 1}},
      {"Blender", one_material_triangle("Blender (stable FBX IO) - 3.6.0 - 4.37.1", [](FbxBinaryNode& p) {
         // Blender writes roughness r as shininess ((1 - r) * 10)^2 and its
         // metalness as the reflection factor.
         p.p("DiffuseColor", "Color", {0.8, 0.8, 0.8})
             .p("ShininessExponent", "Number", {25})
             .p("ReflectionFactor", "Number", {0.375});
       }),
       0.5f, 0.375f, {0.8f, 0.8f, 0.8f, 1}},
      {"reflection factor of another tool", one_material_triangle("", [](FbxBinaryNode& p) {
         // The same 0.375 as in the Blender row, but no tool is named, so it must not be taken for
         // metalness.
         p.p("DiffuseColor", "Color", {0.8, 0.8, 0.8}).p("ReflectionFactor", "Number", {0.375});
       }),
       1.0f, 0.0f, {0.8f, 0.8f, 0.8f, 1}},
  };
  ScratchFolder dir;
  for (const Row& r : rows) {
    testing::internal::CaptureStderr();
    auto scene = import_fbx(filesys::PersistentFile::file_system(dir.write("m.fbx", r.bytes)), false, QUODA_FBX_READER);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(scene) << r.name << "\n" << log;
    ASSERT_EQ(scene->materials.size(), 1u) << r.name;
    // Compared with a small tolerance, because some values are computed, by a subtraction for
    // example, and may be off in the last bits.
    EXPECT_FLOAT_EQ(scene->materials[0].roughness, r.roughness) << r.name;
    EXPECT_FLOAT_EQ(scene->materials[0].metalness, r.metalness) << r.name;
    EXPECT_EQ(scene->materials[0].base_color, r.base_color) << r.name;
  }
}

}  // namespace
}  // namespace duviraza::scene::fbx
