#include "tools/make_assets/assets.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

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

// The demo model becomes one surface with one texture set, so its parts
// must not share texels: a texel of two parts would show paint laid on
// either on both, and a tool that runs over the whole surface would write
// it once per part. On a 512 x 512 grid of the texture, no cell centre lies
// inside triangles of two parts, and each part covers cells of its own.
TEST_F(MakeAssets, DemoModelPartsEachHaveTexelsOfTheirOwn) {
  auto scene = duviraza::scene::load_scene_file(file("demo/mesh.glb"), false);
  ASSERT_TRUE(scene.has_value()) << scene.error().debug_string();
  constexpr int kGrid = 512;
  std::vector<std::uint8_t> owner(kGrid * kGrid, 0);  // 0 none, else part + 1
  std::vector<std::size_t> cells(scene->meshes.size(), 0);
  std::size_t shared = 0;
  for (std::size_t part = 0; part < scene->meshes.size(); ++part) {
    const auto& m = scene->meshes[part];
    ASSERT_TRUE(m.uvs) << m.name;
    std::vector<bool> covered(kGrid * kGrid, false);
    for (std::size_t f = 0; f < m.face_sizes.size(); ++f) {
      const mathlib::Vec2 a = (*m.uvs)[3 * f] * kGrid, b = (*m.uvs)[3 * f + 1] * kGrid, c = (*m.uvs)[3 * f + 2] * kGrid;
      auto edge = [](mathlib::Vec2 p, mathlib::Vec2 q, mathlib::Vec2 r) {
        return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
      };
      const float area = edge(a, b, c);
      if (area == 0.0f) continue;
      const int x0 = std::max(0, static_cast<int>(std::floor(std::min({a.x, b.x, c.x}))));
      const int x1 = std::min(kGrid - 1, static_cast<int>(std::ceil(std::max({a.x, b.x, c.x}))));
      const int y0 = std::max(0, static_cast<int>(std::floor(std::min({a.y, b.y, c.y}))));
      const int y1 = std::min(kGrid - 1, static_cast<int>(std::ceil(std::max({a.y, b.y, c.y}))));
      for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
          const mathlib::Vec2 q{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
          const float w0 = edge(b, c, q) / area, w1 = edge(c, a, q) / area, w2 = edge(a, b, q) / area;
          if (w0 >= 0 && w1 >= 0 && w2 >= 0) covered[y * kGrid + x] = true;
        }
    }
    for (std::size_t i = 0; i < covered.size(); ++i) {
      if (!covered[i]) continue;
      ++cells[part];
      if (owner[i] != 0) ++shared;
      owner[i] = static_cast<std::uint8_t>(part + 1);
    }
  }
  EXPECT_EQ(shared, 0u) << "texture cells that two parts cover";
  for (std::size_t part = 0; part < cells.size(); ++part)
    EXPECT_GT(cells[part], std::size_t{kGrid * kGrid / 20}) << scene->meshes[part].name;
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
