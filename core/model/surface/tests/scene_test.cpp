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
#include "duviraza/scene/import.hpp"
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

}  // namespace
}  // namespace core::model::surface
