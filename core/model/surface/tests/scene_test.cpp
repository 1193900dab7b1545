#include "core/model/surface/scene_surfaces.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/model/surface/runtime.hpp"
#include "duviraza/image/export.hpp"
#include "duviraza/scene/format_fbx/import_fbx.hpp"
#include "duviraza/scene/import.hpp"
#include "duviraza/scene/tests/fbx_ascii_writer.hpp"
#include "duviraza/scene/tests/gltf_fixture.hpp"
#include "filesys/testing/temp_tree.hpp"
#include "fixtures.hpp"

namespace core::model::surface {
namespace {

using scene_ir::mesh::IrMesh;
using scene_ir::scene::IrMaterial;
using scene_ir::scene::IrScene;
using scene_ir::scene::IrTexture;
using testing::Vec2;
using testing::Vec3;
using testing::Vec4;

// Two quads side by side, faces 0, 1 (left quad) and 2, 3 (right quad).
IrMesh two_quads(std::optional<std::vector<std::uint8_t>> materials) {
  IrMesh m;
  m.name = "Body";
  m.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}};
  m.indices = {0, 1, 2, 0, 2, 3, 1, 4, 5, 1, 5, 2};
  m.face_sizes = {3, 3, 3, 3};
  m.uvs = std::vector<Vec2>{};
  for (std::uint64_t i : m.indices) m.uvs->push_back({m.positions[i].x / 2, m.positions[i].y});
  m.face_materials = std::move(materials);
  return m;
}

IrScene scene_of(IrMesh mesh, std::vector<IrMaterial> materials = {}, std::vector<IrTexture> textures = {}) {
  IrScene s;
  s.name = "scene";
  s.meshes.push_back(std::move(mesh));
  s.materials = std::move(materials);
  s.textures = std::move(textures);
  s.set_default_instances();
  return s;
}

Model model_with_domains() {
  Model m = Model::make_empty();
  m.domains.custom.push_back(Domain::make("Color", CanvasFormat::ByteColor, DomainUsage::Color));
  m.domains.custom.push_back(Domain::make("Roughness", CanvasFormat::ByteChannel, DomainUsage::Roughness));
  m.domains.custom.push_back(Domain::make("Bump", CanvasFormat::FloatChannel, DomainUsage::Bump));
  return m;
}

std::expected<void, SceneSurfacesError> add_quietly(const IrScene& scene, Model& model) {
  ::testing::internal::CaptureStdout();
  auto result = add_scene_surfaces(scene, model);
  ::testing::internal::GetCapturedStdout();
  return result;
}

TEST(SceneSurfaces, SceneWithoutMeshesChangesNothing) {
  Model model = model_with_domains();
  const Model before = model;
  ASSERT_TRUE(add_scene_surfaces(IrScene{}, model));
  EXPECT_EQ(model, before);
}

TEST(SceneSurfaces, MeshWithoutMaterialsIsOneSurface) {
  Model model = model_with_domains();
  IrMaterial material;
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(add_scene_surfaces(scene_of(two_quads(std::nullopt), {material}), model));
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("  Added surface 'Body' with material None\n"), std::string::npos) << out;
  ASSERT_EQ(model.surfaces.surfaces.size(), 1u);
  const MeshSurface& s = model.surfaces.surfaces[0];
  EXPECT_EQ(s.name, "Body");
  EXPECT_FALSE(s.texture_set_idx);
  EXPECT_FALSE(s.normal_map);
  EXPECT_TRUE(model.texture_sets.empty());
  EXPECT_EQ(model.surfaces.active_surface_idx, std::optional<std::size_t>(0));
  // Built once: flags clear, query mesh present.
  const SurfaceRuntime* rt = find_surface_runtime(s);
  ASSERT_TRUE(rt);
  EXPECT_FALSE(rt->needs_source_rebuild || rt->needs_query_rebuild || rt->needs_gpu_refresh);
  EXPECT_FALSE(rt->visibility_query.source_triangles.empty());
}

// Material ids 2, 0 in file order: the parts come in material order, every
// run the same.
TEST(SceneSurfaces, OneSurfaceAndTextureSetPerMaterialInMaterialOrder) {
  IrMaterial red;
  red.base_color = {1, 0, 0, 1};
  red.roughness = 0.25f;
  IrMaterial unused;
  IrMaterial blue;
  blue.base_color = {0, 0, 1, 1};
  blue.roughness = 0.75f;
  const IrScene scene = scene_of(two_quads(std::vector<std::uint8_t>{2, 2, 0, 0}), {red, unused, blue});
  for (int run = 0; run < 3; ++run) {
    Model model = model_with_domains();
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(add_scene_surfaces(scene, model));
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_LT(out.find("'Body_mat0' with material Some(0)"), out.find("'Body_mat2' with material Some(2)")) << out;
    ASSERT_EQ(model.surfaces.surfaces.size(), 2u);
    ASSERT_EQ(model.texture_sets.size(), 2u);
    EXPECT_EQ(model.surfaces.surfaces[0].name, "Body_mat0");
    EXPECT_EQ(model.surfaces.surfaces[1].name, "Body_mat2");
    EXPECT_EQ(model.texture_sets[0].name, "Body_mat0");
    EXPECT_EQ(model.surfaces.surfaces[1].texture_set_idx, std::optional<std::size_t>(1));
    // The right quad (faces 2, 3) is material 0.
    EXPECT_EQ(model.surfaces.surfaces[0].source_mesh.positions[0], (Vec3{1, 0, 0}));

    const TextureSet& set = model.texture_sets[0];
    ASSERT_EQ(set.layers.size(), 1u);
    const layer::CanvasLayer& layer = set.layers[0];
    EXPECT_EQ(layer.name, "Imported");
    EXPECT_EQ(layer.resolution, (mathlib::IVec2{2048, 2048}));
    EXPECT_EQ(set.active_layer_idx, std::optional<std::size_t>(0));
    EXPECT_EQ(set.padding, 1u);
    EXPECT_EQ(set.reference_resolution, (mathlib::UVec2{2048, 2048}));
    ASSERT_EQ(layer.domain_storages.size(), 4u);
    EXPECT_TRUE(layer.domain_storages[0].is_disabled());  // mask
    // Material 0 is the red one.
    EXPECT_EQ(*layer.domain_storages[1].constant_color(), (layer::Color{1, 0, 0, 1}));
    EXPECT_EQ(*layer.domain_storages[2].constant_color(), (layer::Color{0.25f, 0.25f, 0.25f, 1}));
    EXPECT_EQ(*layer.domain_storages[3].constant_color(), (layer::Color{0.5f, 0.5f, 0.5f, 1}));
  }
}

IrTexture texture(std::uint32_t w, std::uint32_t h, auto pixel) {
  IrTexture t;
  t.width = w;
  t.height = h;
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) t.pixels.push_back(pixel(x, y));
  return t;
}

TEST(SceneSurfaces, ChannelsAndNormalMapsFromTextures) {
  IrMaterial m;
  m.base_color_texture = 0;
  m.roughness_texture = 1;
  m.normal_texture = 2;
  const IrTexture one_pixel = texture(1, 1, [](auto, auto) { return Vec4{0.2f, 0.4f, 0.6f, 1}; });
  // 4096 rows, each its own value: the canvas takes every second row from
  // the bottom.
  const IrTexture tall = texture(1, 4096, [](auto, std::uint32_t y) { return Vec4{float(y) / 4096.0f, 0, 0, 1}; });
  const IrTexture normals = texture(2, 1, [](auto, auto) { return Vec4{0.999f, 0.5f, 1.5f, 1}; });
  Model model = model_with_domains();
  ASSERT_TRUE(add_quietly(scene_of(two_quads(std::vector<std::uint8_t>(4, 0)), {m}, {one_pixel, tall, normals}), model));
  const MeshSurface& s = model.surfaces.surfaces.at(0);
  const TextureSet& set = model.texture_sets.at(0);
  EXPECT_EQ(set.reference_resolution, (mathlib::UVec2{1, 1}));  // the base colour texture's size
  const layer::CanvasLayer& layer = set.layers.at(0);
  const layer::CanvasStorage* color = layer.domain_storages[1].canvas();
  ASSERT_TRUE(color);
  EXPECT_EQ(color->width(), 2048u);
  for (auto [x, y] : {std::pair{0u, 0u}, {2047u, 2047u}, {1000u, 7u}}) {
    EXPECT_EQ(color->get_pixel(x, y), layer.domain_storages[1].canvas()->get_pixel(0, 0));
  }
  const float b = layer::kByteToUnit;
  EXPECT_EQ(color->get_pixel(5, 5), (layer::Color{51 * b, 102 * b, 153 * b, 1}));
  const layer::CanvasStorage* rough = layer.domain_storages[2].canvas();
  ASSERT_TRUE(rough);
  // Canvas row i takes texture row (2047 - i) * 2.
  for (std::uint32_t i : {0u, 1u, 1000u, 2047u}) {
    const float source = float((2047 - i) * 2) / 4096.0f;
    EXPECT_EQ(rough->get_pixel(0, i).r, std::round(source * 255.0f) * layer::kByteToUnit) << i;
  }
  ASSERT_TRUE(s.normal_map);
  EXPECT_EQ(s.normal_map->resolution, (mathlib::UVec2{2, 1}));
  // 0.999 truncates to 254 here, where a byte canvas rounds it to 255.
  EXPECT_EQ(s.normal_map->pixels, SharedArray<std::uint8_t>(std::vector<std::uint8_t>{254, 127, 255, 254, 127, 255}));
}

// A texture holds colour apart from alpha, whichever importer made it: a
// colour canvas takes it multiplied by alpha (as it takes an imported
// picture), transparent black where alpha is 0; a channel canvas and the
// normal map take the values as they are.
TEST(SceneSurfaces, TexturesEnterColourCanvasesMultipliedByAlpha) {
  IrMaterial m;
  m.base_color_texture = 0;
  m.roughness_texture = 0;
  m.metalness_texture = 0;
  m.normal_texture = 0;
  // Canvas columns below 1024 take the first texel, the others the second.
  const IrTexture texels = texture(2, 1, [](std::uint32_t x, auto) {
    return x == 0 ? Vec4{0.8f, 0.4f, 0.2f, 0.5f} : Vec4{0.5f, 0.5f, 1.0f, 0.0f};
  });
  Model model = Model::make_empty();
  model.domains.custom.push_back(Domain::make("Color", CanvasFormat::ByteColor, DomainUsage::Color));
  model.domains.custom.push_back(Domain::make("Albedo", CanvasFormat::FloatColor, DomainUsage::Albedo));
  model.domains.custom.push_back(Domain::make("Roughness", CanvasFormat::ByteChannel, DomainUsage::Roughness));
  model.domains.custom.push_back(Domain::make("Metalness", CanvasFormat::FloatChannel, DomainUsage::Metalness));
  ASSERT_TRUE(add_quietly(scene_of(two_quads(std::vector<std::uint8_t>(4, 0)), {m}, {texels}), model));
  const layer::CanvasLayer& layer = model.texture_sets.at(0).layers.at(0);
  const auto canvas = [&](std::size_t slot) {
    const layer::CanvasStorage* c = layer.domain_storages[slot].canvas();
    EXPECT_TRUE(c) << slot;
    return c;
  };
  ASSERT_TRUE(canvas(1) && canvas(2) && canvas(3) && canvas(4));
  const float b = layer::kByteToUnit;
  struct Row {
    const char* name;
    std::size_t slot;
    layer::Color half_covered, uncovered;
  };
  const Row rows[] = {
      // 0.1 x 255 = 25.5 rounds away from zero; 0.5 x 255 too.
      {"byte colour", 1, {102 * b, 51 * b, 26 * b, 128 * b}, {0, 0, 0, 0}},
      {"float colour", 2, {0.4f, 0.2f, 0.1f, 0.5f}, {0, 0, 0, 0}},
      {"byte channel", 3, {204 * b, 204 * b, 204 * b, 1}, {128 * b, 128 * b, 128 * b, 1}},
      {"float channel", 4, {0.8f, 0.8f, 0.8f, 1}, {0.5f, 0.5f, 0.5f, 1}},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(canvas(r.slot)->get_pixel(5, 5), r.half_covered) << r.name;
    EXPECT_EQ(canvas(r.slot)->get_pixel(2000, 7), r.uncovered) << r.name;
  }
  const MeshSurface& s = model.surfaces.surfaces.at(0);
  ASSERT_TRUE(s.normal_map);
  EXPECT_EQ(s.normal_map->pixels, SharedArray<std::uint8_t>(std::vector<std::uint8_t>{204, 102, 51, 127, 127, 255}));
}

TEST(SceneSurfaces, InvalidTextureIndicesFallBackToFactors) {
  IrMaterial m;
  m.base_color_texture = 7;  // past the list
  m.roughness_texture = 0;   // valid, but only the first named texture sets the resolution
  m.base_color = {0.1f, 0.2f, 0.3f, 1};
  m.normal_texture = 9;
  Model model = model_with_domains();
  ASSERT_TRUE(add_quietly(scene_of(two_quads(std::vector<std::uint8_t>(4, 0)), {m},
                                   {texture(4, 2, [](auto, auto) { return Vec4{}; })}),
                          model));
  const TextureSet& set = model.texture_sets.at(0);
  EXPECT_EQ(set.reference_resolution, (mathlib::UVec2{2048, 2048}));
  EXPECT_EQ(*set.layers[0].domain_storages[1].constant_color(), (layer::Color{0.1f, 0.2f, 0.3f, 1}));
  EXPECT_FALSE(model.surfaces.surfaces[0].normal_map);
}

// Indices that do not fit 32 bits were once cut to their low bits, joining
// unrelated vertices: the scene is refused instead, before anything is added.
TEST(SceneSurfaces, IndicesAreNeverNarrowed) {
  IrMesh m = two_quads(std::nullopt);
  m.uvs.reset();
  EXPECT_TRUE(from_ir_mesh(m));
  m.indices[2] = (std::uint64_t{1} << 32) + 2;
  auto converted = from_ir_mesh(m);
  ASSERT_FALSE(converted);
  EXPECT_EQ(converted.error().kind, SurfaceMeshError::Kind::TooManyVertices);
}

// Corners without a tangent space (no UVs: MikkTSpace gives zero tangents)
// get a unit tangent across their normal, never a zero vector that shading
// would normalise into NaN.
TEST(SceneSurfaces, CornersWithoutTangentSpaceGetAUsableTangent) {
  IrMesh m = two_quads(std::nullopt);
  m.uvs = std::vector<Vec2>(m.indices.size(), Vec2{0.5f, 0.5f});
  auto mesh = from_ir_mesh(m);
  ASSERT_TRUE(mesh);
  ASSERT_EQ(mesh->tangents.size(), 12u);
  for (std::size_t c = 0; c < 12; ++c) {
    const Vec4 t = mesh->tangents[c];
    const Vec3 n = mesh->normals[c];
    EXPECT_NEAR(t.x * t.x + t.y * t.y + t.z * t.z, 1.0f, 1e-5f);
    EXPECT_NEAR(t.x * n.x + t.y * n.y + t.z * n.z, 0.0f, 1e-5f);
    EXPECT_EQ(std::fabs(t.w), 1.0f);
  }
  // Absent UVs become (0, 0) per corner.
  m.uvs.reset();
  EXPECT_EQ(from_ir_mesh(m)->uvs[3], (Vec2{0, 0}));
}

// The importers' own path: an OBJ file with two materials.
TEST(SceneSurfaces, ImportedObjBecomesSurfaces) {
  const filesys::testing::TempTree dir;
  const auto path = dir / "two.obj";
  std::ofstream(path) << "mtllib two.mtl\n"
                         "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0\nv 2 1 0\n"
                         "vt 0 0\nvt 0.5 0\nvt 0.5 1\nvt 0 1\nvt 1 0\nvt 1 1\n"
                         "usemtl left\nf 1/1 2/2 3/3 4/4\nusemtl right\nf 2/2 5/5 6/6 3/3\n";
  std::ofstream(dir / "two.mtl") << "newmtl left\nKd 1 0 0\nnewmtl right\nKd 0 1 0\n";
  auto scene = duviraza::scene::load_scene_file(filesys::PersistentFile::file_system(path), false);
  ASSERT_TRUE(scene);
  Model model = model_with_domains();
  ASSERT_TRUE(add_quietly(*scene, model));
  ASSERT_EQ(model.surfaces.surfaces.size(), 2u);
  // Named after the file's first mesh ("default": the OBJ has no object).
  EXPECT_EQ(model.surfaces.surfaces[0].name, "default_mat0");
  EXPECT_EQ(model.surfaces.surfaces[0].source_mesh.triangle_count(), 2u);
  EXPECT_EQ(model.texture_sets.size(), 2u);
  for (const MeshSurface& s : model.surfaces.surfaces) {
    ASSERT_TRUE(find_surface_runtime(s));
    EXPECT_FALSE(find_surface_runtime(s)->build_error);
  }
}

// A base colour texture of one texel, (0.8, 0.4, 0.2) at alpha 0.5 (in a
// float TIFF) or (204, 102, 51) at 128 (in an 8-bit PNG), read by each
// importer from a file beside the scene or from bytes inside it, fills a
// colour canvas with that colour multiplied by alpha, as an imported
// picture does: (0.4, 0.2, 0.1, 0.5), bytes (102, 51, 26, 128). The OBJ
// and FBX importers once handed it on apart from alpha into the canvas,
// which the viewport and the export then divided a second time.
TEST(SceneSurfaces, EveryImportersBaseColourTextureEntersMultipliedByAlpha) {
  namespace gltf = duviraza::scene::gltf::testing;
  using duviraza::image::ImageFormat;
  const filesys::testing::TempTree dir;
  const auto encoded = [](const Vec4& texel, ImageFormat format, bool high) {
    IrTexture t = texture(1, 1, [&](auto, auto) { return texel; });
    auto bytes = duviraza::image::encode_image(t, format, high);
    EXPECT_TRUE(bytes.has_value());
    return bytes ? *bytes : std::vector<std::uint8_t>{};
  };
  const auto write = [&](const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                     static_cast<std::streamsize>(bytes.size()));
    return dir / name;
  };
  const Vec4 exact{0.8f, 0.4f, 0.2f, 0.5f};
  const float a8 = 128 / 255.0f;
  const Vec4 byte_texel{0.8f, 0.4f, 0.2f, a8};
  const std::vector<std::uint8_t> float_tiff = encoded(exact, ImageFormat::Tiff, true);
  const std::vector<std::uint8_t> png = encoded({204 / 255.0f, 102 / 255.0f, 51 / 255.0f, a8}, ImageFormat::Png, false);
  const std::string png_text(png.begin(), png.end());

  // OBJ: a quad whose material's map_Kd is the float TIFF.
  std::ofstream(dir / "quad.obj") << "mtllib quad.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                                     "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nusemtl Paint\nf 1/1 2/2 3/3 4/4\n";
  std::ofstream(dir / "quad.mtl") << "newmtl Paint\nKd 1 1 1\nmap_Kd texel.tif\n";
  write("texel.tif", float_tiff);
  // FBX: its texture's image inside the file, or beside it (the name the
  // file gives, whatever its kind: the content decides).
  write("embedded.fbx", gltf::bytes_of(duviraza::scene::fbx::ascii_fbx_with_embedded_texture(
                            duviraza::scene::fbx::base64(png_text))));
  const auto beside = dir.dir("beside");
  write("beside/external.fbx", gltf::bytes_of(duviraza::scene::fbx::ascii_fbx_with_embedded_texture("")));
  write("beside/tex.ppm", float_tiff);
  // glTF: one triangle whose material's base colour texture is the PNG.
  gltf::Bytes bin;
  for (float f : {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f}) gltf::put_f32(bin, f);
  write("tri.glb",
        gltf::make_glb(
            R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":36}],"bufferViews":[{"buffer":0,"byteLength":36}],)"
            R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]}],)"
            R"("meshes":[{"name":"Tri","primitives":[{"attributes":{"POSITION":0},"material":0}]}],)"
            R"("materials":[{"pbrMetallicRoughness":{"baseColorTexture":{"index":0}}}],)"
            R"("textures":[{"source":0}],"images":[{"uri":"data:image/png;base64,)" +
                gltf::base64(png) + R"("}],"nodes":[{"mesh":0}],"scenes":[{"nodes":[0]}],"scene":0})",
            &bin));

  struct Row {
    const char* name;
    std::expected<IrScene, duviraza::scene::SceneIoError> scene;
    Vec4 texel;  // the texel as the file holds it, colour apart from alpha
  };
  const auto file = [&](const std::filesystem::path& path) { return filesys::PersistentFile::file_system(path); };
  // The FBX importer reports each step on the error stream.
  const auto fbx = [&](const std::filesystem::path& path) {
    ::testing::internal::CaptureStderr();
    auto scene = duviraza::scene::fbx::import_fbx(file(path), false, QUODA_FBX_READER);
    ::testing::internal::GetCapturedStderr();
    return scene;
  };
  Row rows[] = {
      {"OBJ", duviraza::scene::load_scene_file(file(dir / "quad.obj"), false), exact},
      {"FBX, embedded", fbx(dir / "embedded.fbx"), byte_texel},
      {"FBX, beside", fbx(beside / "external.fbx"), exact},
      {"glTF", duviraza::scene::load_scene_file(file(dir / "tri.glb"), false), byte_texel},
  };
  const float b = layer::kByteToUnit;
  for (Row& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_TRUE(r.scene.has_value()) << r.scene.error().debug_string();
    ASSERT_EQ(r.scene->textures.size(), 1u);
    Model model = Model::make_empty();
    model.domains.custom.push_back(Domain::make("Color", CanvasFormat::ByteColor, DomainUsage::Color));
    model.domains.custom.push_back(Domain::make("Albedo", CanvasFormat::FloatColor, DomainUsage::Albedo));
    ASSERT_TRUE(add_quietly(*r.scene, model));
    ASSERT_EQ(model.texture_sets.size(), 1u);
    const layer::CanvasLayer& layer = model.texture_sets[0].layers.at(0);
    ASSERT_TRUE(layer.domain_storages[1].canvas() && layer.domain_storages[2].canvas());
    EXPECT_EQ(layer.domain_storages[1].canvas()->get_pixel(9, 9), (layer::Color{102 * b, 51 * b, 26 * b, 128 * b}));
    const layer::Color c = layer.domain_storages[2].canvas()->get_pixel(9, 9);
    const float a = r.texel.w;
    EXPECT_NEAR(c.r, r.texel.x * a, 1e-6f);
    EXPECT_NEAR(c.g, r.texel.y * a, 1e-6f);
    EXPECT_NEAR(c.b, r.texel.z * a, 1e-6f);
    EXPECT_NEAR(c.a, a, 1e-6f);
  }
}

}  // namespace
}  // namespace core::model::surface
