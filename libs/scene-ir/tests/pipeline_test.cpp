/*
 * Drives random meshes through preparation, non-manifold repair, triangulation, normals and
 * tangents, in that order, and checks the promise of each step before the next one runs. One mesh
 * object is changed in place along the way, so a later step sees whatever the earlier ones really
 * produced. Scenes that preparation refuses are skipped once their error text is checked, and the
 * rest are counted so that the test cannot pass without testing anything.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "fixtures.hpp"
#include "scene-ir/mesh/manifold.hpp"
#include "scene-ir/mesh/normals.hpp"
#include "scene-ir/mesh/preparation.hpp"
#include "scene-ir/mesh/tangents.hpp"
#include "scene-ir/mesh/topology.hpp"
#include "scene-ir/scene/scene.hpp"

namespace scene_ir {
namespace {

using namespace test;

bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Undirected edge -> list of (face, forward) as non-manifold repair counts them.
std::map<std::pair<std::uint64_t, std::uint64_t>, std::vector<std::pair<std::size_t, bool>>> edge_uses(
    const IrMesh& m) {
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::vector<std::pair<std::size_t, bool>>> uses;
  const Faces faces = faces_of(m);
  for (std::size_t f = 0; f < faces.size(); ++f)
    for (std::size_t j = 0; j < faces[f].size(); ++j) {
      std::uint64_t a = faces[f][j], b = faces[f][(j + 1) % faces[f].size()];
      // A repeated corner gives an edge of no length, which joins no faces.
      if (a == b) continue;
      auto& list = uses[{std::min(a, b), std::max(a, b)}];
      // Faces come in order, so an earlier use by the same face is the last entry. It is
      // overwritten, not added: face {0, 1, 2, 1} counts once on edge 0-1, as backward.
      if (!list.empty() && list.back().first == f) {
        list.back().second = a < b;
      } else {
        list.push_back({f, a < b});
      }
    }
  return uses;
}

// Random polygon soups on a small grid, with random attributes and a second
// mirrored, scaled instance, run through the whole import chain: every step
// must keep the mesh valid and the final normals and tangents finite.
TEST(MeshPipeline, RandomSoupsStayValidThroughEveryStep) {
  // The fixed start gives the same meshes on each run. It must not be zero, because shifts and
  // xors would keep a zero state at zero.
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  auto next = [&state](int n) {
    state ^= state << 13, state ^= state >> 7, state ^= state << 17;
    return static_cast<int>(state % static_cast<std::uint64_t>(n));
  };
  int prepared = 0;
  for (int round = 0; round < 400; ++round) {
    IrMesh m;
    m.name = "soup";
    // Twelve points share 3 x 3 x 2 = 18 grid places, which makes coinciding vertices and flat
    // faces common.
    for (int v = 0; v < 12; ++v)
      m.positions.push_back({static_cast<float>(next(3)), static_cast<float>(next(3)), static_cast<float>(next(2))});
    const int faces = 1 + next(8);
    for (int f = 0; f < faces; ++f) {
      // Sizes run from 0 to 6, so faces too small to have an area are included.
      const int k = next(7);
      m.face_sizes.push_back(static_cast<std::uint16_t>(k));
      for (int c = 0; c < k; ++c) m.indices.push_back(static_cast<std::uint64_t>(next(12)));
    }
    if (next(2)) {
      m.uvs.emplace();
      // The second coordinate is always 0, so triangles have no area in texture space and tangents
      // must cope without turning into NaN.
      for (std::size_t c = 0; c < m.indices.size(); ++c) m.uvs->push_back({static_cast<float>(next(2)), 0});
    }
    if (next(2)) m.colors.emplace(m.positions.size(), Vec4{1, 1, 1, 1});
    if (next(2)) m.face_materials.emplace(m.face_sizes.size(), std::uint8_t{1});
    scene::IrScene s;
    s.meshes = {m};
    mathlib::Mat4 mirror;
    // A negative factor on one axis mirrors the second copy as well as stretching it.
    mirror.at(0, 0) = -2;
    s.instances = {{mathlib::Mat4{}, 0, "a"}, {mirror, 0, "b"}};

    auto result = mesh::prepare_mesh(s);
    if (!result) {
      EXPECT_FALSE(result.error().text().empty());
      continue;
    }
    ++prepared;
    IrMesh out = std::move(*result);
    ASSERT_TRUE(out.is_valid()) << "round " << round;
    // Larger faces are left out because the same four vertices can form different outlines, such
    // as 0 1 2 3 and 0 2 1 3.
    std::set<std::vector<std::uint64_t>> outlines;
    for (auto face : faces_of(out)) {
      ASSERT_GE(face.size(), 3u);
      std::vector<std::uint64_t> sorted = face;
      std::sort(sorted.begin(), sorted.end());
      EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "vertex twice in a face";
      // Faces are repaired so that no outline repeats; sorted vertex sets of
      // triangles must then differ.
      if (face.size() == 3) {
        EXPECT_TRUE(outlines.insert(sorted).second) << "round " << round;
      }
    }

    mesh::fix_non_manifold(out);
    ASSERT_TRUE(out.is_valid()) << "round " << round;
    for (const auto& [edge, uses] : edge_uses(out)) {
      EXPECT_LE(uses.size(), 2u) << "round " << round;
      if (uses.size() == 2) {
        // Two faces with the same outward side walk their common edge in opposite directions.
        EXPECT_NE(uses[0].second, uses[1].second) << "round " << round;
      }
    }

    mesh::fan_triangulate_faces(out);
    ASSERT_TRUE(out.is_valid());
    for (std::uint16_t k : out.face_sizes) ASSERT_EQ(k, 3);

    // Has to come before the tangents, which would otherwise fall back to plain face normals.
    mesh::compute_vertex_normals(out);
    ASSERT_TRUE(out.normals.has_value());
    auto tangents = mesh::generate_tangents(out);
    ASSERT_TRUE(tangents.has_value());
    ASSERT_EQ(tangents->size(), out.indices.size());
    for (std::size_t c = 0; c < out.indices.size(); ++c) {
      EXPECT_TRUE(finite((*out.normals)[c]));
      const Vec4 t = (*tangents)[c];
      EXPECT_TRUE(finite(t.xyz()) && std::isfinite(t.w));
    }
  }
  // More than a quarter of the 400 rounds must get through the whole chain.
  EXPECT_GT(prepared, 100);
}

}  // namespace
}  // namespace scene_ir
