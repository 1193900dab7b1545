#pragma once

// A flat surface made by code for the painting benchmarks: copies of a plane
// of quads over the UV square, each copy's painted triangles its source
// faces one to one, with the run-time query mesh filled in by hand (no
// build, no tessellation). Shared by the benchmark programs that paint.

#include <cstdint>
#include <span>
#include <vector>

#include "core/model/mesh_surface.hpp"
#include "core/model/surface/runtime.hpp"
#include "mathlib/vec.hpp"

namespace quoda_bench {

/// One copy of the plane: whether its UVs run mirrored in u (as the other
/// half of a model whose halves share their texels), and whether the query
/// mesh marks its triangles as padding skirt.
struct PlaneCopy {
  bool mirror_u = false;
  bool skirt = false;
};

/// `copies` planes of `quads` x `quads` quads (two triangles each), copy c
/// over [0, 1]^2 in the world plane z = c facing +z, all over the UV square
/// (mirrored in u where the copy says so); the copies' triangles follow one
/// another in copy order.
inline core::model::MeshSurface make_plane_surface(int quads, std::span<const PlaneCopy> copies) {
  using mathlib::Vec2;
  using mathlib::Vec3;
  std::vector<Vec3> positions, normals;
  std::vector<Vec2> uvs, barycentrics;
  std::vector<std::uint32_t> indices, faces;
  std::vector<std::uint8_t> skirt;
  const std::size_t triangles = copies.size() * 2 * static_cast<std::size_t>(quads) * static_cast<std::size_t>(quads);
  positions.reserve(3 * triangles);
  normals.reserve(3 * triangles);
  uvs.reserve(3 * triangles);
  barycentrics.reserve(3 * triangles);
  indices.reserve(3 * triangles);
  faces.reserve(triangles);
  skirt.reserve(triangles);
  const float s = 1.0f / static_cast<float>(quads);
  for (std::size_t c = 0; c < copies.size(); ++c) {
    auto corner = [&](float x, float y, Vec2 b) {
      indices.push_back(static_cast<std::uint32_t>(positions.size()));
      positions.push_back({x, y, static_cast<float>(c)});
      normals.push_back({0, 0, 1});
      uvs.push_back({copies[c].mirror_u ? 1.0f - x : x, y});
      barycentrics.push_back(b);
    };
    for (int j = 0; j < quads; ++j)
      for (int i = 0; i < quads; ++i) {
        const float x0 = static_cast<float>(i) * s, x1 = static_cast<float>(i + 1) * s;
        const float y0 = static_cast<float>(j) * s, y1 = static_cast<float>(j + 1) * s;
        for (int half = 0; half < 2; ++half) {
          faces.push_back(static_cast<std::uint32_t>(faces.size()));
          skirt.push_back(copies[c].skirt ? 1 : 0);
          corner(x0, y0, {1, 0});
          corner(x1, half ? y1 : y0, {0, 1});
          corner(half ? x0 : x1, y1, {0, 0});
        }
      }
  }
  core::model::TriangleMesh mesh;
  mesh.positions = core::model::SharedArray<Vec3>(positions);
  mesh.indices = core::model::SharedArray<std::uint32_t>(indices);
  mesh.uvs = core::model::SharedArray<Vec2>(uvs);
  mesh.normals = core::model::SharedArray<Vec3>(std::move(normals));
  auto surface = core::model::MeshSurface::make(std::move(mesh));
  auto& q = core::model::surface::surface_runtime(surface).visibility_query;
  q.query_positions = core::model::SharedArray<Vec3>(positions);
  q.query_uvs = core::model::SharedArray<Vec2>(uvs);
  q.source_triangles = faces;
  q.source_barycentrics = barycentrics;
  bool any_skirt = false;
  for (const PlaneCopy& c : copies) any_skirt = any_skirt || c.skirt;
  if (any_skirt) q.padding_skirt = std::move(skirt);
  return surface;
}

}  // namespace quoda_bench
