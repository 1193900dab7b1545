#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "duviraza/scene/format_fbx/fbx_scene_wire.hpp"
#include "duviraza/scene/format_fbx/import_fbx.hpp"
#include "duviraza/scene/format_fbx/isolated_reader.hpp"
#include "stl_scratch_folder.hpp"

namespace duviraza::scene::fbx {
namespace {

using mathlib::Vec4;

// A 2 x 1 binary PPM: red, then blue.
const std::string kRedBlue = std::string("P6\n2 1\n255\n") + std::string("\xff\x00\x00\x00\x00\xff", 6);

std::string base64(const std::string& bytes) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
    for (int k = 3; k >= 0; --k) out += kAlphabet[(v >> (6 * k)) & 63];
  }
  if (i + 1 == bytes.size()) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], '='};
  }
  return out;
}

// An ASCII FBX file with one triangle under one material whose diffuse
// texture embeds its image in the video's base64 `Content` block.
std::string ascii_fbx_with_embedded_texture(const std::string& content) {
  return "; FBX 7.4.0 project file\n"
         "FBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
         "GlobalSettings:  {\n\tVersion: 1000\n}\n"
         "Objects:  {\n"
         "\tGeometry: 100, \"Geometry::Tri\", \"Mesh\" {\n"
         "\t\tVertices: *9 {\n\t\t\ta: 0,0,0,1,0,0,0,1,0\n\t\t}\n"
         "\t\tPolygonVertexIndex: *3 {\n\t\t\ta: 0,1,-3\n\t\t}\n"
         "\t\tGeometryVersion: 124\n"
         "\t\tLayerElementMaterial: 0 {\n\t\t\tVersion: 101\n\t\t\tName: \"\"\n"
         "\t\t\tMappingInformationType: \"AllSame\"\n\t\t\tReferenceInformationType: \"IndexToDirect\"\n"
         "\t\t\tMaterials: *1 {\n\t\t\t\ta: 0\n\t\t\t}\n\t\t}\n"
         "\t\tLayer: 0 {\n\t\t\tVersion: 100\n\t\t\tLayerElement:  {\n"
         "\t\t\t\tType: \"LayerElementMaterial\"\n\t\t\t\tTypedIndex: 0\n\t\t\t}\n\t\t}\n"
         "\t}\n"
         "\tModel: 200, \"Model::Tri\", \"Mesh\" {\n\t\tVersion: 232\n\t}\n"
         "\tMaterial: 300, \"Material::Paint\", \"\" {\n\t\tVersion: 102\n\t\tShadingModel: \"phong\"\n\t}\n"
         "\tTexture: 400, \"Texture::tex\", \"\" {\n\t\tType: \"TextureVideoClip\"\n\t\tVersion: 202\n"
         "\t\tTextureName: \"Texture::tex\"\n\t\tFileName: \"tex.ppm\"\n\t\tRelativeFilename: \"tex.ppm\"\n\t}\n"
         "\tVideo: 500, \"Video::tex\", \"Clip\" {\n\t\tType: \"Clip\"\n"
         "\t\tFileName: \"tex.ppm\"\n\t\tRelativeFilename: \"tex.ppm\"\n"
         "\t\tContent: ,\n\t\t\t\"" +
         content +
         "\"\n\t}\n"
         "}\n"
         "Connections:  {\n"
         "\tC: \"OO\",100,200\n\tC: \"OO\",200,0\n\tC: \"OO\",300,200\n"
         "\tC: \"OP\",400,300, \"DiffuseColor\"\n\tC: \"OO\",500,400\n"
         "}\n";
}

TEST(FbxIsolatedParse, EmbeddedTextureOfAnAsciiFileLoads) {
  ScratchFolder dir;
  const auto path = dir.write("tri.fbx", ascii_fbx_with_embedded_texture(base64(kRedBlue)));
  testing::internal::CaptureStderr();
  auto scene = import_fbx(filesys::PersistentFile::file_system(path), false);
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(scene) << log;
  ASSERT_EQ(scene->meshes.size(), 1u);
  ASSERT_EQ(scene->textures.size(), 1u) << log;
  EXPECT_EQ(scene->textures[0].pixels, (std::vector<Vec4>{{1, 0, 0, 1}, {0, 0, 1, 1}}));
  ASSERT_EQ(scene->materials.size(), 1u);
  EXPECT_EQ(scene->materials[0].base_color_texture, 0u);
}

// One byte inserted into the base64 block makes the parser free a buffer
// twice. The damage ends the parse, never this process: the import fails
// as an unreadable file does.
TEST(FbxIsolatedParse, ParserCrashOnDamagedEmbeddedContentFailsTheImport) {
  ScratchFolder dir;
  const std::string good = base64(kRedBlue);
  for (std::size_t at : {std::size_t{0}, std::size_t{5}, good.size() / 2, good.size()}) {
    std::string damaged = good;
    damaged.insert(at, "A");
    const auto path = dir.write("damaged.fbx", ascii_fbx_with_embedded_texture(damaged));
    for (bool mesh_only : {false, true}) {
      testing::internal::CaptureStderr();
      auto scene = import_fbx(filesys::PersistentFile::file_system(path), mesh_only);
      const std::string log = testing::internal::GetCapturedStderr();
      if (scene) {
        // A reading that skips the damaged block is fine too, as long as
        // the mesh is sound.
        for (const auto& mesh : scene->meshes) EXPECT_TRUE(mesh.is_valid());
        continue;
      }
      EXPECT_EQ(scene.error().kind, SceneIoError::Kind::UnsupportedFormat) << at;
      EXPECT_NE(log.find("[formatio::fbx] Failed to parse 'damaged.fbx': "), std::string::npos) << log;
    }
  }
  // Without the embedded bytes (geometry only) the same file still parses
  // in a fresh child each time: the crash left nothing behind.
  const auto path = dir.write("again.fbx", ascii_fbx_with_embedded_texture(good));
  testing::internal::CaptureStderr();
  auto scene = import_fbx(filesys::PersistentFile::file_system(path), true);
  testing::internal::GetCapturedStderr();
  ASSERT_TRUE(scene);
  EXPECT_EQ(scene->meshes.size(), 1u);
}

TEST(FbxIsolatedParse, ChildReportsParseErrorsAsText) {
  const std::string text = "Kaydara FBX Binary  ";
  const std::vector<std::uint8_t> bytes(text.begin(), text.end());
  auto scene = read_fbx_scene_isolated(bytes, false);
  ASSERT_FALSE(scene);
  EXPECT_FALSE(scene.error().empty());
}

// A parse that never ends, as one looping on damaged data would.
std::expected<FbxScene, std::string> never_ending_parse(std::span<const std::uint8_t>, bool) {
  for (;;) ::pause();
}

// A parser that never answers is ended at the time limit: the call comes
// back with the text of a parse stopped on damaged data, and the child is
// gone (no child of this process is left, running or unreaped).
TEST(FbxIsolatedParse, AParseThatNeverEndsIsStoppedAtTheTimeLimit) {
  const std::vector<std::uint8_t> bytes(16, 0);
  auto scene = read_fbx_scene_isolated(bytes, false, std::chrono::milliseconds(300), never_ending_parse);
  ASSERT_FALSE(scene);
  EXPECT_EQ(scene.error(), "the FBX parser stopped on damaged data (no answer within 1 s)");
  int status = 0;
  EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(FbxIsolatedParse, TheTimeLimitGrowsWithTheFile) {
  EXPECT_EQ(fbx_parse_time_limit(0), std::chrono::seconds(60));
  EXPECT_EQ(fbx_parse_time_limit(std::size_t{8} << 20), std::chrono::seconds(61));
  EXPECT_EQ(fbx_parse_time_limit(std::size_t{2} << 30), std::chrono::seconds(60 + 256));
}

// ---- The scene's byte form ---------------------------------------------------

FbxScene sample_scene() {
  FbxScene s;
  s.videos.push_back({"tex/wood.png", "C:\\wood.png", {1, 2, 3}});
  FbxTexture t;
  t.name = "wood";
  t.relative_filename = "tex/wood.png";
  t.content = {9, 8};
  t.video = 0;
  t.file_textures = {0, 7};
  t.uv_set = "UVMap.001";
  t.has_uv_transform = true;
  s.textures.push_back(t);
  FbxMaterial m;
  m.name = "Paint";
  m.typed_id = 4;
  m.map(FbxMapKind::PbrBaseColor) = {0, true, false, true, {0.5, 0.25, 1}, 0.75};
  m.map(FbxMapKind::FbxBump).feature_disabled = true;
  s.materials.push_back(m);
  FbxMesh mesh;
  mesh.name = "quad";
  mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  mesh.vertex_indices = {0, 1, 2, 3};
  mesh.faces = {{0, 4}};
  mesh.face_material = {0};
  mesh.vertex_normal = {true, {{0, 0, 1}}, {0, 0, 0, 0}};
  mesh.vertex_color = {true, {{1, 0.5, 0, 0.5}}, {0, 0, 0, 0}};
  mesh.uv_sets.push_back({"UVMap.001", {true, {{0, 0}, {1, 1}}, {0, 1, 1, 0}}, {}, {}});
  mesh.vertex_uv = mesh.uv_sets[0].vertex_uv;
  s.meshes.push_back(mesh);
  FbxNode root;
  root.name = "root";
  FbxNode node;
  node.name = "Panel";
  node.mesh = 0;
  node.materials = {0};
  node.geometry_to_world[12] = 5;
  s.nodes = {root, node};
  return s;
}

TEST(FbxSceneWire, RoundTripKeepsEveryField) {
  const FbxScene s = sample_scene();
  const std::vector<std::uint8_t> bytes = encode_fbx_scene(s);
  auto back = decode_fbx_scene(bytes);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, s);
  EXPECT_EQ(encode_fbx_scene(FbxScene{}), encode_fbx_scene(*decode_fbx_scene(encode_fbx_scene(FbxScene{}))));
}

// Every cut fails; every byte changed (into part of a huge count, a bad flag)
// ends as an error or as the one scene those bytes encode, never as an
// allocation of an announced size.
TEST(FbxSceneWire, DamagedBytesFailCleanly) {
  const std::vector<std::uint8_t> good = encode_fbx_scene(sample_scene());
  for (std::size_t n = 0; n < good.size(); ++n) {
    auto cut = decode_fbx_scene(std::span(good).first(n));
    EXPECT_FALSE(cut) << "cut at " << n;
  }
  std::vector<std::uint8_t> longer = good;
  longer.push_back(0);
  EXPECT_FALSE(decode_fbx_scene(longer));
  for (std::size_t at = 0; at < good.size(); ++at) {
    for (std::uint8_t value : {std::uint8_t{0xFF}, std::uint8_t{0x7F}, std::uint8_t{2}}) {
      std::vector<std::uint8_t> damaged = good;
      damaged[at] = value;
      if (auto scene = decode_fbx_scene(damaged)) {
        EXPECT_EQ(encode_fbx_scene(*scene), damaged) << at;
      }
    }
  }
}

}  // namespace
}  // namespace duviraza::scene::fbx
