/*
 * Checks the stages that turn a parsed FBX scene into intermediate textures, materials, meshes and
 * instances, using scenes filled in by hand instead of parsed from a file. Small builders supply
 * maps, attributes and a unit square, which each test then alters. Texture and material cases go
 * through run_passes, which hands the index maps of the first stage on to the second; mesh cases
 * go through convert; the last test runs the whole scene conversion. Log output on stderr is
 * treated as part of the result, so many checks compare its exact lines and their order. Image
 * files are written to scratch folders, while the FBX paths are there just to say where a search
 * begins and what the scene is called.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "duviraza/scene/format_fbx/import_fbx.hpp"
#include "duviraza/scene/format_fbx/materials.hpp"
#include "duviraza/scene/format_fbx/mesh_conversion.hpp"
#include "stl_scratch_folder.hpp"

namespace duviraza::scene::fbx {
namespace {

using mathlib::Vec2;
using mathlib::Vec3;
using mathlib::Vec4;
using scene_ir::scene::IrMaterial;
using scene_ir::scene::IrTexture;

// A 2 x 1 binary PPM: red, then blue.
const std::string kRedBlue = std::string("P6\n2 1\n255\n") + std::string("\xff\x00\x00\x00\x00\xff", 6);

// Copies through iterators, so the zero bytes inside the pixel data are kept.
std::vector<std::uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

// Splits at line feeds and leaves them out of the results: "a\n\nb\n" gives "a", "" and "b", and
// empty text gives no entries. Blank lines are kept, so a stray one in the log would fail a
// comparison.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t lf = text.find('\n', start);
    out.push_back(text.substr(start, lf - start));
    start = lf + 1;
  }
  return out;
}

// `texture` is an index into the scene's `textures`. The enabling flag has to be set as well,
// because a map with a texture but without the flag is logged as disabled and left unresolved.
// `has_value` stays untouched, so callers that want a colour factor set it themselves.
FbxMaterialMap texture_map(std::size_t texture) {
  FbxMaterialMap m;
  m.texture = texture;
  m.texture_enabled = true;
  return m;
}

// A constant colour with no texture behind it; `has_value` is what tells it apart from an unset
// map.
FbxMaterialMap value_map(double r, double g, double b) {
  FbxMaterialMap m;
  m.has_value = true;
  m.value_vec3 = {r, g, b};
  return m;
}

// One square: 4 control points, one quad.
FbxMesh quad_mesh() {
  FbxMesh m;
  m.name = "quad";
  m.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  m.vertex_indices = {0, 1, 2, 3};
  // A face is a first corner and a corner count, so {0, 4} covers entries 0 to 3 of
  // `vertex_indices`.
  m.faces = {{0, 4}};
  return m;
}

// Wraps one value per corner with the identity index list, so corner i reads value i. Tests then
// append to or damage `indices` to get shared or invalid references.
template <class T>
FbxAttribute<T> per_corner(std::vector<T> values) {
  FbxAttribute<T> a;
  a.exists = true;
  // Must run before the move below, which takes the values that the loop counts.
  for (std::uint32_t i = 0; i < values.size(); ++i) a.indices.push_back(i);
  a.values = std::move(values);
  return a;
}

TEST(FbxPathTexts, FileNamesAndCandidates) {
  struct Row {
    const char* text;
    std::optional<std::string> name;
  };
  // Quotes and surrounding blanks are stripped, both kinds of slash separate folders, and a
  // trailing separator is ignored, so "dir/" still names "dir". Text with nothing but separators
  // has no file name at all.
  const Row rows[] = {{"C:\\Work\\tex\\wood.png", "wood.png"}, {"  \"a/b/c.png\" ", "c.png"}, {"dir/", "dir"},
                      {"//\\\\", std::nullopt}, {"", std::nullopt}, {"plain.tga", "plain.tga"}};
  for (const Row& r : rows) EXPECT_EQ(path_text_file_name(r.text), r.name) << r.text;

  FbxTexture t;
  t.filename = "C:\\Work\\tex\\wood.png";
  t.absolute_filename = t.filename;
  // The order matters, since the search takes the first candidate that exists: the text as
  // written, then with forward slashes, then without the drive, then the bare name on the drive,
  // then the bare name alone. Both path fields hold the same text here, yet each candidate is
  // listed once.
  EXPECT_EQ(external_candidates(t), (std::vector<std::string>{"C:\\Work\\tex\\wood.png", "C:/Work/tex/wood.png",
                                                              "Work/tex/wood.png", "C:/wood.png", "wood.png"}));
  FbxTexture relative;
  relative.relative_filename = "textures/a.png";
  // With no backslashes and no drive to rewrite, just the path and its file name remain.
  EXPECT_EQ(external_candidates(relative), (std::vector<std::string>{"textures/a.png", "a.png"}));
  EXPECT_EQ(fbx_texture_name(relative), "a.png");
  FbxTexture nameless;
  // With neither a path nor a name, a fixed word stands in, so log lines still have something to
  // print.
  EXPECT_EQ(fbx_texture_name(nameless), "texture");
  nameless.name = "Tex01";
  EXPECT_EQ(fbx_texture_name(nameless), "Tex01");
  // The name serves as a label and is not tried as a path.
  EXPECT_TRUE(external_candidates(nameless).empty());
}

TEST(FbxTextures, EmbeddedDecodeScalesBytesByOneOver255) {
  auto texture = decode_embedded_texture(bytes_of(std::string("P6\n1 1\n255\n") + std::string("\x80\x00\xff", 3)), "e");
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->name, "e");
  ASSERT_EQ(texture->pixels.size(), 1u);
  // Byte 0x80 is 128 and becomes about 0.502, with no gamma curve applied. The expected value
  // multiplies by the reciprocal, as the test's name says, because dividing by 255 may round
  // differently and the comparison is exact. The image has no alpha channel, so alpha is filled
  // with 1.
  EXPECT_EQ(texture->pixels[0], (Vec4{128.0f * (1.0f / 255.0f), 0, 1, 1}));
  auto bad = decode_embedded_texture(bytes_of("not an image"), "x");
  ASSERT_FALSE(bad);
  // This text reappears in the log line for a failed embedded decode, which the next test
  // compares.
  EXPECT_EQ(bad.error(), "FormatCorrupt");
}

// Runs the texture and material passes over `scene` with the FBX file at
// `fbx_path`, returning the log lines.
struct PassResult {
  std::vector<IrTexture> textures;
  std::vector<IrMaterial> materials;
  // Lines of both passes: those of the texture pass come first, then the material summaries.
  std::vector<std::string> log;
};
// The order of the two passes is fixed: the first fills `maps` with what became of the textures,
// and the second reads it to fill the material slots. Capturing starts before the first pass and
// ends after the second, and googletest allows one stderr capture at a time, so nothing in between
// may start another.
PassResult run_passes(const FbxScene& scene, const std::filesystem::path& fbx_path) {
  PassResult r;
  FbxWorkingMaps maps;
  testing::internal::CaptureStderr();
  resolve_fbx_textures(scene, filesys::PersistentFile::file_system(fbx_path), r.textures, maps);
  convert_fbx_materials(scene, r.materials, maps);
  r.log = lines_of(testing::internal::GetCapturedStderr());
  return r;
}

TEST(FbxTextures, FindsImagesEmbeddedBesideAndAbove) {
  ScratchFolder dir;
  ScratchFolder elsewhere;
  dir.write("model/wood.ppm", kRedBlue);
  dir.write("above.ppm", kRedBlue);
  dir.write("textures/side.ppm", kRedBlue);
  const auto far = elsewhere.write("far.ppm", kRedBlue);
  // No file is written at this path; its folder is where the relative searches start.
  const auto fbx = dir.path() / "model" / "scene.fbx";
  const std::string p = "[formatio::fbx] ";
  struct Row {
    const char* name;
    FbxTexture texture;
    std::vector<std::string> log;  // texture lines, before the material line
  };
  // No "wood.png" exists on disk, so success here proves that the pixels came from `content`.
  FbxTexture embedded;
  embedded.relative_filename = "wood.png";
  embedded.content = bytes_of(kRedBlue);
  // Undecodable content is not final: the loader logs the failure and goes on to the file beside
  // the scene.
  FbxTexture broken_embedded;
  broken_embedded.relative_filename = "wood.ppm";
  broken_embedded.content = bytes_of("garbage");
  // A path from some other computer. The four longer candidates fail, each with its own line, and
  // the bare file name is then found beside the scene.
  FbxTexture foreign;
  foreign.filename = "C:\\Users\\artist\\proj\\tex\\wood.ppm";
  // The image lies one folder above the scene, so it is reached by the ancestor search, as the
  // "model/../above.ppm" in the expected line shows.
  FbxTexture ancestor;
  ancestor.relative_filename = "above.ppm";
  // The first candidate, backslashes included, already finds the file, so separators are converted
  // during the lookup and the later candidates are not tried.
  FbxTexture sibling;
  sibling.relative_filename = "..\\textures\\side.ppm";
  // The image lies in a second scratch folder, neither beside nor above the scene, so the full
  // path is what finds it.
  FbxTexture absolute;
  absolute.filename = far.string();
  const Row rows[] = {
      {"embedded", embedded, {p + "Loaded texture 'wood.png' -> image 'wood.png' (2x1) as index 0"}},
      {"embedded bytes broken, file beside",
       broken_embedded,
       {p + "Embedded decode failed for texture 'wood.ppm': FormatCorrupt",
        p + "Trying external candidates for 'wood.ppm': [\"wood.ppm\"]",
        p + "Loaded external texture 'wood.ppm' from candidate 'wood.ppm' -> '" + (dir.path() / "model/wood.ppm").string() + "'",
        p + "Loaded texture 'wood.ppm' -> image 'wood.ppm' (2x1) as index 0"}},
      {"path of another machine",
       foreign,
       {p + "Trying external candidates for 'wood.ppm': [\"C:\\\\Users\\\\artist\\\\proj\\\\tex\\\\wood.ppm\", "
            "\"C:/Users/artist/proj/tex/wood.ppm\", \"Users/artist/proj/tex/wood.ppm\", \"C:/wood.ppm\", \"wood.ppm\"]",
        p + "External candidate missing for texture 'wood.ppm': 'C:\\Users\\artist\\proj\\tex\\wood.ppm' (including ancestor search)",
        p + "External candidate missing for texture 'wood.ppm': 'C:/Users/artist/proj/tex/wood.ppm' (including ancestor search)",
        p + "External candidate missing for texture 'wood.ppm': 'Users/artist/proj/tex/wood.ppm' (including ancestor search)",
        p + "External candidate missing for texture 'wood.ppm': 'C:/wood.ppm' (including ancestor search)",
        p + "Loaded external texture 'wood.ppm' from candidate 'wood.ppm' -> '" + (dir.path() / "model/wood.ppm").string() + "'",
        p + "Loaded texture 'wood.ppm' -> image 'wood.ppm' (2x1) as index 0"}},
      {"one folder above",
       ancestor,
       {p + "Trying external candidates for 'above.ppm': [\"above.ppm\"]",
        p + "Loaded external texture 'above.ppm' from candidate 'above.ppm' -> '" + (dir.path() / "model/../above.ppm").string() + "'",
        p + "Loaded texture 'above.ppm' -> image 'above.ppm' (2x1) as index 0"}},
      {"sibling folder, Windows separators",
       sibling,
       {p + "Trying external candidates for 'side.ppm': [\"..\\\\textures\\\\side.ppm\", \"../textures/side.ppm\", "
            "\"../side.ppm\", \"side.ppm\"]",
        p + "Loaded external texture 'side.ppm' from candidate '..\\textures\\side.ppm' -> '" +
            (dir.path() / "model/../textures/side.ppm").string() + "'",
        p + "Loaded texture 'side.ppm' -> image 'side.ppm' (2x1) as index 0"}},
      {"absolute path elsewhere",
       absolute,
       {p + "Trying external candidates for 'far.ppm': [\"" + far.string() + "\", \"far.ppm\"]",
        p + "Loaded external texture 'far.ppm' from candidate '" + far.string() + "' -> '" + far.string() + "'",
        p + "Loaded texture 'far.ppm' -> image 'far.ppm' (2x1) as index 0"}},
  };
  for (const Row& r : rows) {
    FbxScene scene;
    scene.textures.push_back(r.texture);
    FbxMaterial material;
    material.name = "wood";
    material.map(FbxMapKind::FbxDiffuseColor) = texture_map(0);
    // The map has both a texture and a grey factor, which the pixel check below relies on.
    material.map(FbxMapKind::FbxDiffuseColor).has_value = true;
    material.map(FbxMapKind::FbxDiffuseColor).value_vec3 = {0.5, 0.5, 0.5};
    // The same texture on a second map is skipped without a line.
    material.map(FbxMapKind::FbxBump) = texture_map(0);
    scene.materials.push_back(material);
    const PassResult result = run_passes(scene, fbx);
    ASSERT_EQ(result.textures.size(), 1u) << r.name;
    // The pixels stay pure red and blue although the map's value is 0.5, so the factor is not
    // baked into the image.
    EXPECT_EQ(result.textures[0].pixels, (std::vector<Vec4>{{1, 0, 0, 1}, {0, 0, 1, 1}})) << r.name;
    std::vector<std::string> expected = r.log;
    // The bump map names texture 0 too, and it fills the normal slot. That it adds no second
    // loading line shows that the resolved index was shared.
    expected.push_back(p + "Material 'wood' resolved textures: albedo=Some(0) roughness=None metalness=None "
                           "normal=Some(0) occlusion=None (albedo_source=Fbx)");
    EXPECT_EQ(result.log, expected) << r.name;
  }
}

TEST(FbxTextures, DisabledMapsReuseAndMissingFiles) {
  ScratchFolder dir;
  dir.write("shared.ppm", kRedBlue);
  const std::string p = "[formatio::fbx] ";
  FbxScene scene;
  FbxTexture layered_a, layered_b, file;
  layered_a.name = "LayerA";
  // A layered texture has no path of its own and points to entries of `scene.textures`; entry 2 is
  // `file` below.
  layered_a.file_textures = {2};
  layered_b.name = "LayerB";
  layered_b.file_textures = {2};
  file.relative_filename = "shared.ppm";
  FbxTexture missing;
  missing.relative_filename = "gone.png";
  // The order sets the indices used by the maps: 0 and 1 are the layered textures, 2 the file they
  // share, 3 the missing one.
  scene.textures = {layered_a, layered_b, file, missing};
  FbxMaterial first, second, third;
  // Without a name, the log falls back to "material_" and the typed id, here "material_0".
  first.typed_id = 0;  // no name
  first.map(FbxMapKind::PbrBaseColor) = texture_map(0);
  first.map(FbxMapKind::PbrRoughness) = texture_map(3);
  // A disabled map is reported but its texture is not searched for, so the lines about 'gone.png'
  // first appear when the third material asks for it.
  first.map(FbxMapKind::PbrRoughness).texture_enabled = false;
  second.name = "second";
  second.map(FbxMapKind::PbrBaseColor) = texture_map(1);
  third.name = "third";
  third.map(FbxMapKind::PbrNormalMap) = texture_map(3);
  scene.materials = {first, second, third};
  const PassResult result = run_passes(scene, dir.path() / "s.fbx");
  // Two layered textures over one file end up as a single image; the second is logged as reused.
  ASSERT_EQ(result.textures.size(), 1u);
  // All texture lines come before the first material summary, because the texture pass goes
  // through every material before the material pass starts. Within the first material, base colour
  // is handled before roughness. A missing file leaves the slot at None without failing the
  // import.
  const std::vector<std::string> log = {
      p + "No external path candidates for texture 'LayerA'",
      p + "Trying external candidates for 'shared.ppm': [\"shared.ppm\"]",
      p + "Loaded external texture 'shared.ppm' from candidate 'shared.ppm' -> '" + (dir.path() / "shared.ppm").string() + "'",
      p + "Loaded texture 'LayerA' -> image 'shared.ppm' (2x1) as index 0",
      p + "Material 'material_0' map 'pbr.roughness' has texture but is disabled (feature_disabled=false, texture_enabled=false)",
      p + "Reusing texture 'LayerB' as index 0",
      p + "Trying external candidates for 'gone.png': [\"gone.png\"]",
      p + "External candidate missing for texture 'gone.png': 'gone.png' (including ancestor search)",
      p + "Material 'material_0' resolved textures: albedo=Some(0) roughness=None metalness=None normal=None "
          "occlusion=None (albedo_source=Pbr)",
      p + "Material 'second' resolved textures: albedo=Some(0) roughness=None metalness=None normal=None "
          "occlusion=None (albedo_source=Pbr)",
      p + "Material 'third' resolved textures: albedo=None roughness=None metalness=None normal=None "
          "occlusion=None (albedo_source=DefaultWhite)",
  };
  EXPECT_EQ(result.log, log);
}

TEST(FbxMaterials, BaseColourSourceAndFactors) {
  ScratchFolder dir;
  dir.write("t.ppm", kRedBlue);
  FbxTexture t;
  t.relative_filename = "t.ppm";
  FbxTexture gone;
  gone.relative_filename = "gone.ppm";
  struct Row {
    const char* name;
    FbxMaterialMap pbr, diffuse;
    std::optional<std::uint64_t> texture;
    Vec4 color;
  };
  // The rows fix the precedence. A PBR map wins if its texture resolves or if it has a value and
  // no texture. If its texture cannot be found, a set FBX diffuse map is preferred; with none, the
  // PBR value is still used, and with nothing set the colour is white. Texture 1 is the file that
  // does not exist. A resolved texture brings its own map's value as the factor even when
  // `has_value` is unset, hence the 0, 0, 0 row.
  const Row rows[] = {
      {"pbr texture", [] { auto m = texture_map(0); m.has_value = true; m.value_vec3 = {0.1, 0.2, 0.3}; return m; }(),
       value_map(0.8, 0.2, 0.2), 0u, {0.1f, 0.2f, 0.3f, 1}},
      {"pbr value only", value_map(0.25, 0.5, 0.75), value_map(0.8, 0.2, 0.2), std::nullopt, {0.25f, 0.5f, 0.75f, 1}},
      {"fbx diffuse value only", {}, value_map(0.8, 0.2, 0.2), std::nullopt, {0.8f, 0.2f, 0.2f, 1}},
      {"fbx diffuse texture", {}, texture_map(0), 0u, {0, 0, 0, 1}},
      {"unresolved pbr texture falls to the fbx value",
       [] { auto m = texture_map(1); m.has_value = true; m.value_vec3 = {0.1, 0.1, 0.1}; return m; }(),
       value_map(0.5, 0.5, 0.5), std::nullopt, {0.5f, 0.5f, 0.5f, 1}},
      {"unresolved pbr texture without fbx keeps the pbr value",
       [] { auto m = texture_map(1); m.has_value = true; m.value_vec3 = {0.1, 0.1, 0.1}; return m; }(), {},
       std::nullopt, {0.1f, 0.1f, 0.1f, 1}},
      {"nothing: default white", {}, {}, std::nullopt, {1, 1, 1, 1}},
  };
  for (const Row& r : rows) {
    FbxScene scene;
    scene.textures = {t, gone};
    FbxMaterial material;
    material.map(FbxMapKind::PbrBaseColor) = r.pbr;
    material.map(FbxMapKind::FbxDiffuseColor) = r.diffuse;
    // 0.375 and 0.125 are exact in both double and float, so plain equality holds after narrowing.
    // `has_value` is left unset, and the numbers are still expected to arrive.
    material.map(FbxMapKind::PbrRoughness).value_real = 0.375;
    material.map(FbxMapKind::PbrMetalness).value_real = 0.125;
    scene.materials = {material};
    const PassResult result = run_passes(scene, dir.path() / "s.fbx");
    ASSERT_EQ(result.materials.size(), 1u) << r.name;
    EXPECT_EQ(result.materials[0].base_color_texture, r.texture) << r.name;
    EXPECT_EQ(result.materials[0].base_color, r.color) << r.name;
    EXPECT_EQ(result.materials[0].roughness, 0.375f) << r.name;
    EXPECT_EQ(result.materials[0].metalness, 0.125f) << r.name;
  }
}

// Runs the conversion of one mesh and hands its log lines back through `log` when the caller
// passes one. The default `maps` is empty, so no material has an output index unless a test
// supplies it.
std::expected<scene_ir::mesh::IrMesh, SceneIoError> convert(const FbxScene& scene, const FbxNode& node, const FbxMesh& mesh,
                                              std::vector<std::string>* log = nullptr,
                                              const FbxWorkingMaps& maps = {}) {
  testing::internal::CaptureStderr();
  auto out = convert_fbx_mesh(scene, node, mesh, maps);
  const std::string text = testing::internal::GetCapturedStderr();
  if (log) *log = lines_of(text);
  return out;
}

TEST(FbxMeshConversion, AttributesAreCopiedPerCorner) {
  FbxScene scene;
  FbxNode node;
  // An empty node name makes the result take the mesh's name, "quad".
  node.name = "";
  FbxMesh mesh = quad_mesh();
  mesh.vertex_normal = per_corner<FbxVec3>({{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}});
  mesh.vertex_uv = per_corner<FbxVec2>({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  // The last tangent has length 2 on purpose: it must come out as 2, not normalised.
  mesh.vertex_tangent = per_corner<FbxVec3>({{1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {2, 0, 0}});
  // With N = (0, 0, 1) and T along +x, N x T is (0, 1, 0). The dot products with these four are 1,
  // -1, 0 and 0, which give the w signs 1, -1, 1 and 1 checked below.
  mesh.vertex_bitangent = per_corner<FbxVec3>({{0, 1, 0}, {0, -1, 0}, {0, 0, 0}, {0, 0, 0}});
  // Corners 2 and 3 of the second quad reuse positions of the first.
  mesh.faces.push_back({4, 4});
  mesh.vertex_indices.insert(mesh.vertex_indices.end(), {1, 0, 3, 2});
  // An attribute needs an index for each corner, so corners 4 to 7 point back at values 0 to 3.
  // These three share one element type and fit one loop; the UVs hold Vec2 and need their own.
  for (auto* a : {&mesh.vertex_normal, &mesh.vertex_tangent, &mesh.vertex_bitangent}) {
    for (std::uint32_t c = 0; c < 4; ++c) a->indices.push_back(c);
  }
  for (std::uint32_t c = 0; c < 4; ++c) mesh.vertex_uv.indices.push_back(c);
  mesh.vertex_color = per_corner<FbxVec4>({{1, 0, 0, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1},
                                           {1, 0.5, 0, 0.5}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}});
  auto out = convert(scene, node, mesh);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->name, "quad");
  EXPECT_EQ(out->face_sizes, (std::vector<std::uint16_t>{4, 4}));
  EXPECT_EQ(out->indices, (std::vector<std::uint64_t>{0, 1, 2, 3, 1, 0, 3, 2}));
  // Positions stay shared, four for eight corners, while UVs and tangents are stored per corner.
  EXPECT_EQ(out->positions.size(), 4u);
  ASSERT_TRUE(out->uvs && out->normals && out->tangents && out->colors);
  // Corner 6 is the third of the second quad and refers to UV value 2.
  EXPECT_EQ((*out->uvs)[6], (Vec2{1, 1}));
  // w: (N x T) . B; a zero of either sign keeps its sign.
  EXPECT_EQ((*out->tangents)[0], (Vec4{1, 0, 0, 1}));
  EXPECT_EQ((*out->tangents)[1], (Vec4{1, 0, 0, -1}));
  EXPECT_EQ((*out->tangents)[2], (Vec4{1, 0, 0, 1}));
  EXPECT_EQ((*out->tangents)[3], (Vec4{2, 0, 0, 1}));
  // Colours per position, multiplied by alpha; the later corner wins.
  EXPECT_EQ((*out->colors)[1], (Vec4{0.5f, 0.25f, 0, 0.5f}));
  // Corner 0 gives position 0 red, then corner 5 replaces it with white.
  EXPECT_EQ((*out->colors)[0], (Vec4{1, 1, 1, 1}));
  EXPECT_FALSE(out->face_materials);

  // A -0.0 dot product gives -1; no bitangents, no tangents.
  FbxMesh flat = quad_mesh();
  flat.vertex_normal = per_corner<FbxVec3>({{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}});
  flat.vertex_tangent = per_corner<FbxVec3>({{1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}});
  // N x T is (0, 1, 0), so the three products with the first bitangent are all -0.0, and so is
  // their sum. One +0.0 among them would turn the sum into +0.0 and w into 1.
  flat.vertex_bitangent = per_corner<FbxVec3>({{-1, -0.0, -1}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}});
  auto signed_zero = convert(scene, node, flat);
  ASSERT_TRUE(signed_zero && signed_zero->tangents);
  EXPECT_EQ((*signed_zero->tangents)[0].w, -1.0f);
  // Resetting the attribute clears `exists`; the tangents then have no sign to derive and are
  // dropped whole, without an error.
  flat.vertex_bitangent = {};
  auto no_bitangent = convert(scene, node, flat);
  ASSERT_TRUE(no_bitangent);
  EXPECT_FALSE(no_bitangent->tangents);
}

TEST(FbxMeshConversion, UvSetChoice) {
  FbxScene scene;
  FbxTexture named, transformed;
  named.uv_set = "UVMap.001";
  transformed.has_uv_transform = true;
  scene.textures = {named, transformed};
  FbxMaterial plain, with_set, with_transform;
  with_set.map(FbxMapKind::PbrBaseColor) = texture_map(0);
  with_transform.map(FbxMapKind::FbxBump) = texture_map(1);
  scene.materials = {plain, with_set, with_transform};
  FbxMesh mesh = quad_mesh();
  // The default set is all zeros and the named one all ones, so a single UV tells which set was
  // used.
  mesh.vertex_uv = per_corner<FbxVec2>({{0, 0}, {0, 0}, {0, 0}, {0, 0}});
  FbxUvSet second{"UVMap.001", per_corner<FbxVec2>({{1, 1}, {1, 1}, {1, 1}, {1, 1}}), {}, {}};
  FbxUvSet broken{"Broken", {}, {}, {}};
  broken.vertex_uv.exists = true;
  broken.vertex_uv.indices = {0, 9, 9, 9};  // out of range, but never chosen
  broken.vertex_uv.values = {{0, 0}};
  const std::string p = "[formatio::fbx] ";
  struct Row {
    const char* name;
    std::vector<std::size_t> materials;
    // Holds a slot number per face, an index into the node's `materials`, not into the scene's.
    std::vector<std::uint32_t> face_material;
    std::vector<FbxUvSet> sets;
    Vec2 uv;
    std::vector<std::string> log;
  };
  // With no face slots given, the request of any slot counts, so slot 1 selects the named set. In
  // the third row the faces use slot 1, which is material 2: its transform is applied, and the set
  // requested by material 1 in slot 0 is ignored because no face uses that slot.
  const Row rows[] = {
      {"requested set present", {0, 1}, {}, {broken, second}, {1, 1}, {p + "Mesh 'n' using requested UV set 'UVMap.001'"}},
      {"requested set missing", {0, 1}, {}, {broken}, {0, 0},
       {p + "Mesh 'n' missing requested UV set 'UVMap.001', using default UV set"}},
      {"slots in use only", {1, 2}, {1, 1}, {second}, {0, 0}, {p + "Mesh 'n' applying texture UV transform"}},
      {"no request", {0}, {}, {second}, {0, 0}, {}},
  };
  for (const Row& r : rows) {
    FbxNode node;
    node.name = "n";
    node.materials = r.materials;
    // Each row works on its own copy, so sets and slots do not carry over.
    FbxMesh m = mesh;
    m.uv_sets = r.sets;
    m.face_material = r.face_material;
    std::vector<std::string> log;
    auto out = convert(scene, node, m, &log);
    ASSERT_TRUE(out) << r.name;
    ASSERT_TRUE(out->uvs) << r.name;
    EXPECT_EQ((*out->uvs)[0], r.uv) << r.name;
    EXPECT_EQ(log, r.log) << r.name;
  }
}

TEST(FbxMeshConversion, BadMeshesFailWithOneLine) {
  FbxScene scene;
  FbxNode node;
  node.name = "bad";
  struct Row {
    const char* name;
    std::function<void(FbxMesh&)> damage;
    const char* line;  // nullptr: converts
  };
  // Each row breaks one rule of an otherwise valid quad. For the ranges, first corner 2 plus 3
  // corners ends at 5, past the 4 that exist, and 0xFFFFFFFF + 4 would wrap to 3 in 32 bits and
  // look valid, so the check has to be made without wrapping.
  const Row rows[] = {
      {"face of 65535 corners", [](FbxMesh& m) {
         // 65535 is the largest count that `face_sizes`, a list of 16-bit numbers, can hold.
         m.vertex_indices.assign(65535, 0);
         m.faces = {{0, 65535}};
       }, nullptr},
      {"face of 65536 corners", [](FbxMesh& m) {
         // Supplies all the corners, so the range is valid and the count alone is at fault. In 16
         // bits, 65536 would become 0.
         m.vertex_indices.assign(65536, 0);
         m.faces = {{0, 65536}};
       }, "Mesh 'bad' contains a face with too many vertices"},
      {"face range past the corners", [](FbxMesh& m) { m.faces = {{2, 3}}; }, "Mesh 'bad' contains an invalid face index range"},
      {"face range overflowing 32 bits", [](FbxMesh& m) { m.faces = {{0xFFFFFFFFu, 4}}; },
       "Mesh 'bad' contains an invalid face index range"},
      {"position index out of range", [](FbxMesh& m) { m.vertex_indices[3] = 4; },
       "Mesh 'bad' contains invalid vertex attribute indices"},
      {"normal index out of range", [](FbxMesh& m) {
         m.vertex_normal = per_corner<FbxVec3>({{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}});
         m.vertex_normal.indices[2] = 7;
       }, "Mesh 'bad' contains invalid vertex attribute indices"},
      {"colour attribute shorter than the corners", [](FbxMesh& m) {
         // One index for four corners: an attribute that exists must cover them all.
         m.vertex_color = per_corner<FbxVec4>({{1, 1, 1, 1}});
       }, "Mesh 'bad' contains invalid vertex attribute indices"},
      {"corners in a mesh without vertices", [](FbxMesh& m) { m.vertices.clear(); },
       "Mesh 'bad' contains invalid vertex attribute indices"},
  };
  for (const Row& r : rows) {
    FbxMesh m = quad_mesh();
    r.damage(m);
    std::vector<std::string> log;
    auto out = convert(scene, node, m, &log);
    if (r.line) {
      EXPECT_FALSE(out) << r.name;
      // Comparing the whole log also proves that nothing else was printed.
      EXPECT_EQ(log, std::vector<std::string>{std::string("[formatio::fbx] ") + r.line}) << r.name;
    } else {
      ASSERT_TRUE(out) << r.name;
      EXPECT_EQ(out->face_sizes, std::vector<std::uint16_t>{65535}) << r.name;
    }
  }
  // Face slots that do not match the faces give inconsistent data.
  FbxMesh m = quad_mesh();
  // Two slots for a mesh of one face.
  m.face_material = {0, 0};
  node.materials = {0};
  scene.materials.resize(1);
  FbxWorkingMaps maps;
  // Gives material 0 an output index, so that the face slots can be translated to output
  // materials.
  maps.material_indices[0] = 0;
  std::vector<std::string> log;
  EXPECT_FALSE(convert(scene, node, m, &log, maps));
  EXPECT_EQ(log, std::vector<std::string>{"[formatio::fbx] Mesh 'bad' produced inconsistent geometry data"});
}

TEST(FbxSceneConversion, InstancesMaterialsAndMeshOnly) {
  ScratchFolder dir;
  FbxScene scene;
  scene.meshes.push_back(quad_mesh());
  // A second face over corners 0 to 2, so that there are two faces to carry two material slots.
  scene.meshes[0].faces.push_back({0, 3});
  scene.meshes[0].face_material = {1, 5};  // slot 5 does not exist
  // More materials than a byte can number. That alone is allowed; what counts is the index a face
  // uses.
  scene.materials.resize(300);
  for (std::uint32_t i = 0; i < 300; ++i) scene.materials[i].typed_id = i;
  FbxNode root;
  root.name = "root";
  FbxNode a;
  a.name = "A";
  a.mesh = 0;
  a.materials = {3, 255};
  // Four columns of four. The 7s and the 9 sit in the w places and are junk that the conversion
  // must replace.
  a.geometry_to_world = {2, 0, 0, 7, 0, 2, 0, 7, 0, 0, 2, 7, 5, 6, 7, 9};
  // No name, no material slots and the default transform: it takes the mesh's name, gets no face
  // materials and is placed by the identity.
  FbxNode b;
  b.mesh = 0;
  // The root has no mesh, so three nodes give two instances.
  scene.nodes = {root, a, b};

  for (bool mesh_only : {false, true}) {
    testing::internal::CaptureStderr();
    auto out = convert_fbx_scene(scene, filesys::PersistentFile::file_system(dir.path() / "scene.old.fbx"), mesh_only);
    const auto log = lines_of(testing::internal::GetCapturedStderr());
    ASSERT_TRUE(out);
    // Just the last extension is removed from the file name.
    EXPECT_EQ(out->name, "scene.old");
    // One output mesh per instance, even though both nodes share the same source mesh.
    ASSERT_EQ(out->meshes.size(), 2u);
    ASSERT_EQ(out->instances.size(), 2u);
    EXPECT_EQ(out->meshes[0].positions, out->meshes[1].positions);
    EXPECT_EQ(out->meshes[0].name, "A");
    EXPECT_EQ(out->meshes[1].name, "quad");
    EXPECT_EQ(out->instances[1].name, "quad");
    EXPECT_EQ(out->instances[1].mesh, 1u);
    // Columns as stored, with w forced to 0, 0, 0, 1.
    EXPECT_EQ(out->instances[0].transform.cols[0], (Vec4{2, 0, 0, 0}));
    EXPECT_EQ(out->instances[0].transform.cols[3], (Vec4{5, 6, 7, 1}));
    EXPECT_EQ(out->instances[1].transform, mathlib::Mat4::identity());
    EXPECT_EQ(log.front(), "[formatio::fbx] Parsed scene: nodes=3, meshes=1, materials=300, textures=0");
    EXPECT_EQ(log.back(), "[formatio::fbx] Converted 2 mesh instances");
    if (mesh_only) {
      EXPECT_TRUE(out->materials.empty());
      EXPECT_FALSE(out->meshes[0].face_materials);
      // The opening and closing lines checked above, and two more between them.
      EXPECT_EQ(log.size(), 4u);
    } else {
      EXPECT_EQ(out->materials.size(), 300u);
      ASSERT_TRUE(out->meshes[0].face_materials);
      // Slot 1 is material 255, the last a byte names; slot 5 is past the slots.
      EXPECT_EQ(*out->meshes[0].face_materials, (std::vector<std::uint8_t>{255, 0}));
      EXPECT_FALSE(out->meshes[1].face_materials);  // node b has no material slots
    }
  }

  // A face of material 256 cannot be told from material 0: the import fails.
  scene.nodes[1].materials = {3, 256};
  testing::internal::CaptureStderr();
  auto too_many = convert_fbx_scene(scene, filesys::PersistentFile::file_system(dir.path() / "s.fbx"), false);
  const auto too_many_log = lines_of(testing::internal::GetCapturedStderr());
  ASSERT_FALSE(too_many);
  EXPECT_EQ(too_many.error(),
            SceneIoError::of(SceneIoError::Kind::TooManyMaterials,
                             "mesh 'A' uses material 256, past the limit of 256 materials per scene"));
  EXPECT_EQ(too_many_log.back(),
            "[formatio::fbx] Mesh 'A' uses material 256, past the limit of 256 materials per scene");
  // The same scene passes in mesh-only mode, since no face materials are made there.
  EXPECT_TRUE(convert_fbx_scene(scene, filesys::PersistentFile::file_system(dir.path() / "s.fbx"), true));
  // Puts back usable slots, so that the bad mesh is the one cause of the next failure.
  scene.nodes[1].materials = {3, 255};

  // One bad mesh fails the whole scene without the closing line.
  scene.meshes.push_back(quad_mesh());
  // The quad has 4 corners, so this range is invalid too; the message expected below shows that
  // the size of a face is checked before its range.
  scene.meshes[1].faces = {{0, 70000}};
  FbxNode c;
  c.name = "C";
  c.mesh = 1;
  scene.nodes.push_back(c);
  testing::internal::CaptureStderr();
  auto failed = convert_fbx_scene(scene, filesys::PersistentFile::file_system(dir.path() / "x.fbx"), true);
  const auto log = lines_of(testing::internal::GetCapturedStderr());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, SceneIoError::Kind::UnsupportedFormat);
  // The mesh error is the last line, so the "Converted" summary is not printed after a failure.
  EXPECT_EQ(log.back(), "[formatio::fbx] Mesh 'C' contains a face with too many vertices");
}

}  // namespace
}  // namespace duviraza::scene::fbx
