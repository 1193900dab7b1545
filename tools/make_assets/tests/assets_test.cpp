#include "tools/make_assets/assets.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "duviraza/image/load.hpp"
#include "duviraza/scene/import.hpp"
#include "filesys/testing/temp_tree.hpp"

namespace tools::make_assets {
namespace {

// The assets are made once for the suite, into a folder that goes with it.
class MakeAssets : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tree_ = std::make_unique<filesys::testing::TempTree>();
    ASSERT_TRUE(write_all_assets(tree_->root()).has_value());
  }
  static void TearDownTestSuite() { tree_.reset(); }
  static filesys::PersistentFile file(const char* relative) {
    return filesys::PersistentFile::file_system(*tree_ / relative);
  }
  static std::unique_ptr<filesys::testing::TempTree> tree_;
};
std::unique_ptr<filesys::testing::TempTree> MakeAssets::tree_;

TEST_F(MakeAssets, DemoModelImportsWithThreePaintableParts) {
  auto scene = duviraza::scene::load_scene_file(file("demo/mesh.glb"), false);
  ASSERT_TRUE(scene.has_value()) << scene.error().debug_string();
  ASSERT_EQ(scene->meshes.size(), 3u);
  ASSERT_EQ(scene->materials.size(), 3u);
  const char* names[] = {"body", "ring", "stand"};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& m = scene->meshes[i];
    EXPECT_EQ(m.name, names[i]);
    ASSERT_TRUE(m.is_valid()) << m.name;
    ASSERT_TRUE(m.uvs && m.normals && m.tangents) << m.name;
    EXPECT_EQ(m.face_materials, std::vector<std::uint8_t>(m.face_sizes.size(), static_cast<std::uint8_t>(i)));
    // Faces point the way of their normals; UVs stay inside the texture.
    for (std::size_t f = 0; f < m.face_sizes.size(); ++f) {
      const auto a = m.positions[m.indices[3 * f]], b = m.positions[m.indices[3 * f + 1]],
                 c = m.positions[m.indices[3 * f + 2]];
      const auto g = cross(b - a, c - a);
      const auto n = (*m.normals)[3 * f] + (*m.normals)[3 * f + 1] + (*m.normals)[3 * f + 2];
      ASSERT_GE(dot(g, n), 0.0f) << m.name << " face " << f;
    }
    for (const auto& uv : *m.uvs) {
      ASSERT_GE(uv.x, 0.0f);
      ASSERT_LE(uv.x, 1.0f);
      ASSERT_GE(uv.y, 0.0f);
      ASSERT_LE(uv.y, 1.0f);
    }
  }
}

TEST_F(MakeAssets, ImagesReadBack) {
  struct Row { const char* path; std::uint32_t width, height; float max_at_least; };
  const Row rows[] = {
      {"demo/normal_map.jpg", 1024, 1024, 0.9f},
      {"demo/color.webp", 1024, 1024, 0.5f},
      {"builtin/HDRI/machine_shop_01_1k.exr", 1024, 512, 10.0f},
  };
  for (const auto& r : rows) {
    auto image = duviraza::image::load_image_file(file(r.path), true);
    ASSERT_TRUE(image.has_value()) << r.path;
    EXPECT_EQ(image->width, r.width) << r.path;
    EXPECT_EQ(image->height, r.height) << r.path;
    float peak = 0;
    for (const auto& px : image->pixels) peak = std::max(peak, px.x);
    EXPECT_GE(peak, r.max_at_least) << r.path;
  }
  // A flat spot of the normal map points straight out of the surface.
  auto normal = duviraza::image::load_texture_image(file("demo/normal_map.jpg"));
  const auto flat = normal->pixels[0];
  EXPECT_NEAR(flat.z, 1.0f, 0.01f);
  EXPECT_NEAR(flat.x, 0.5f, 0.01f);
}

}  // namespace
}  // namespace tools::make_assets
