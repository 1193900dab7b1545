// The painted triangles of a built surface (its source faces cut into small
// pieces, with the padding skirt) reach the texels of the source faces: no
// texel whose centre a source face covers is lost between two pieces, where
// a cut meets an uncut neighbour or the skirt.

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <numbers>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/model/surface/rebuild.hpp"
#include "core/model/texture_set.hpp"
#include "core/state/tool/tile_jobs.hpp"
#include "core/state/tool/texel_paint.hpp"

namespace core::state::tool {
namespace {

using mathlib::Vec2;
using mathlib::Vec3;
using Texels = std::set<std::pair<std::int64_t, std::int64_t>>;

// A sphere of `nu` x `nv` cells laid over the UV rectangle [0, 1] x [0, v1],
// as a modeller makes one: a grid of quads whose triangles at the poles
// collapse to the pole's point and are left out, so each pole cell keeps one
// triangle, whose long UV edge runs diagonally through the cell.
model::TriangleMesh sphere(int nu, int nv, float v1) {
  std::vector<Vec3> positions;
  std::vector<Vec2> uvs;
  std::vector<mathlib::Vec4> tangents;
  std::vector<std::uint32_t> indices;
  auto corner = [&](int i, int j) {
    const float u = static_cast<float>(i) / static_cast<float>(nu), v = static_cast<float>(j) / static_cast<float>(nv);
    const float phi = 2 * std::numbers::pi_v<float> * u, theta = std::numbers::pi_v<float> * v;
    positions.push_back(Vec3{std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)});
    uvs.push_back({u, v * v1});
    tangents.push_back({-std::sin(phi), 0, std::cos(phi), 1});
    indices.push_back(static_cast<std::uint32_t>(indices.size()));
  };
  for (int j = 0; j < nv; ++j)
    for (int i = 0; i < nu; ++i) {
      if (j != 0) corner(i, j), corner(i, j + 1), corner(i + 1, j);
      if (j != nv - 1) corner(i + 1, j), corner(i, j + 1), corner(i + 1, j + 1);
    }
  model::TriangleMesh mesh;
  mesh.positions = model::SharedArray<Vec3>(positions);
  mesh.indices = model::SharedArray<std::uint32_t>(indices);
  mesh.uvs = model::SharedArray<Vec2>(uvs);
  mesh.normals = model::SharedArray<Vec3>(positions);
  mesh.tangents = model::SharedArray<mathlib::Vec4>(tangents);
  return mesh;
}

// The texels whose centres the rasteriser gives to `uvs` (triangles of three
// corners each) on a `size` x `size` canvas.
Texels rasterized(std::span<const Vec2> uvs, std::int32_t size) {
  Texels out;
  for (std::size_t k = 0; k + 2 < uvs.size(); k += 3)
    rasterize_rows({uvs[k], uvs[k + 1], uvs[k + 2]}, size, size, [&](const TexelRun& run) {
      for (std::int64_t c = run.first_column; c < run.first_column + run.count; ++c) out.insert({c, run.row});
    });
  return out;
}

TEST(QueryMeshCoverage, ThePiecesOfABuiltSurfaceReachEveryTexelOfItsFaces) {
  struct Row {
    std::string name;
    int nu, nv;
    float v1;
    std::int32_t size;
    std::uint32_t padding;
  };
  // Square cells whose diagonals run through texel centres; paddings that
  // make the UV bounds' extents (and so the cutting's scale) inexact.
  const Row rows[] = {
      {"a sphere over the upper half, padded by 3", 16, 8, 0.5f, 256, 3},
      {"a sphere over the whole square, padded by 5", 8, 8, 1.0f, 128, 5},
      {"a sphere without padding", 16, 8, 0.5f, 256, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    model::MeshSurface surface = model::MeshSurface::make(sphere(row.nu, row.nv, row.v1));
    surface.texture_set_idx = 0;
    surface.symmetry.axis = {false, false, false};
    model::TextureSet set;
    set.padding = row.padding;
    set.reference_resolution = {static_cast<std::uint32_t>(row.size), static_cast<std::uint32_t>(row.size)};
    ASSERT_TRUE(model::surface::rebuild_caches(surface, std::span(&set, 1), true));
    const SurfaceView view = SurfaceView::of(surface);
    ASSERT_GT(view.triangle_count(), view.source_uvs.size() / 3);

    std::vector<std::uint32_t> pieces;
    for (std::uint32_t k = 0; k < view.triangle_count(); ++k)
      if (!view.is_skirt(k)) pieces.push_back(k);
    Texels reached;
    std::mutex lock;
    for_each_triangle_texel(pieces, view, {row.size, row.size},
                            [&](std::uint16_t column, std::uint16_t r, const TexelSample&) {
                              const std::scoped_lock guard(lock);
                              reached.insert({column, r});
                              return true;
                            });
    const Texels faces = rasterized(view.source_uvs, row.size);
    Texels lost;
    for (const auto& texel : faces)
      if (!reached.contains(texel)) lost.insert(texel);
    EXPECT_TRUE(lost.empty()) << lost.size() << " of " << faces.size() << " texels lost, the first at "
                              << lost.begin()->first << ", " << lost.begin()->second;
    Texels gained;
    for (const auto& texel : reached)
      if (!faces.contains(texel)) gained.insert(texel);
    EXPECT_TRUE(gained.empty()) << gained.size() << " texels gained, the first at " << gained.begin()->first << ", "
                                << gained.begin()->second;
  }
}

}  // namespace
}  // namespace core::state::tool
