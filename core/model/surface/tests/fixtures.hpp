#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "core/model/mesh_surface.hpp"

// Meshes made in code for the surface tests: UV squares (plain and
// mirrored), grids with a UV seam, stacked islands and a UV sphere.
namespace core::model::surface::testing {

using mathlib::Vec2;
using mathlib::Vec3;
using mathlib::Vec4;

/// A triangle mesh with per-corner UVs; normals (0, 0, 1) and tangents
/// (1, 0, 0, 1) per corner.
inline TriangleMesh triangle_mesh(std::vector<Vec3> positions, std::vector<std::uint32_t> indices,
                                  std::vector<Vec2> uvs) {
  TriangleMesh m;
  const std::size_t corners = indices.size();
  m.positions = SharedArray<Vec3>(std::move(positions));
  m.indices = SharedArray<std::uint32_t>(std::move(indices));
  m.uvs = SharedArray<Vec2>(std::move(uvs));
  m.normals = SharedArray<Vec3>(std::vector<Vec3>(corners, Vec3{0, 0, 1}));
  m.tangents = SharedArray<Vec4>(std::vector<Vec4>(corners, Vec4{1, 0, 0, 1}));
  return m;
}

/// The unit square (z = 0) as triangles (0, 1, 2) and (0, 2, 3), its UVs its
/// x and y: counter-clockwise in UV; mirrored (u -> 1 - u): clockwise.
inline TriangleMesh uv_square(bool mirrored = false) {
  std::vector<Vec3> p = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  std::vector<std::uint32_t> idx = {0, 1, 2, 0, 2, 3};
  std::vector<Vec2> uvs;
  for (std::uint32_t i : idx) uvs.push_back({mirrored ? 1.0f - p[i].x : p[i].x, p[i].y});
  return triangle_mesh(std::move(p), std::move(idx), std::move(uvs));
}

/// An n x n grid of quads over the unit square (z = 0), two triangles per
/// quad; UVs are the positions, except that with `seam` the quads of the
/// right half sit 0.25 further right in UV space (a seam down the middle).
inline TriangleMesh grid(std::uint32_t n, bool seam) {
  std::vector<Vec3> p;
  for (std::uint32_t j = 0; j <= n; ++j)
    for (std::uint32_t i = 0; i <= n; ++i) p.push_back({float(i) / float(n), float(j) / float(n), 0});
  std::vector<std::uint32_t> idx;
  std::vector<Vec2> uvs;
  for (std::uint32_t j = 0; j < n; ++j) {
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint32_t a = j * (n + 1) + i;
      const std::uint32_t quad[6] = {a, a + 1, a + n + 2, a, a + n + 2, a + n + 1};
      const float shift = seam && 2 * i >= n ? 0.25f : 0.0f;
      for (std::uint32_t v : quad) {
        idx.push_back(v);
        uvs.push_back({p[v].x + shift, p[v].y});
      }
    }
  }
  return triangle_mesh(std::move(p), std::move(idx), std::move(uvs));
}

/// Two unit squares apart in 3D (z = 0 and z = 1) whose UVs are the same:
/// stacked islands.
inline TriangleMesh stacked_squares() {
  std::vector<Vec3> p = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  std::vector<std::uint32_t> idx = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
  std::vector<Vec2> uvs;
  for (std::uint32_t i : idx) uvs.push_back({p[i].x, p[i].y});
  return triangle_mesh(std::move(p), std::move(idx), std::move(uvs));
}

/// A closed UV sphere of `rings` x `segments` quads, the poles single
/// vertices: the longitude wraps (u from 0 to 1, a seam where it wraps) and
/// every pole triangle has its own pole UV. Outward winding; normals are the
/// unit positions.
inline TriangleMesh uv_sphere(std::uint32_t rings, std::uint32_t segments) {
  const float pi = std::numbers::pi_v<float>;
  std::vector<Vec3> p;
  p.push_back({0, 0, 1});  // north pole
  for (std::uint32_t r = 1; r < rings; ++r) {
    const float theta = pi * float(r) / float(rings);
    for (std::uint32_t s = 0; s < segments; ++s) {
      const float phi = 2 * pi * float(s) / float(segments);
      p.push_back({std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)});
    }
  }
  p.push_back({0, 0, -1});  // south pole
  const std::uint32_t south = static_cast<std::uint32_t>(p.size() - 1);
  auto vertex = [&](std::uint32_t r, std::uint32_t s) {
    if (r == 0) return 0u;
    if (r == rings) return south;
    return 1 + (r - 1) * segments + s % segments;
  };
  std::vector<std::uint32_t> idx;
  std::vector<Vec2> uvs;
  auto corner = [&](std::uint32_t r, std::uint32_t s, float u_pole) {
    idx.push_back(vertex(r, s));
    const float u = (r == 0 || r == rings) ? u_pole : float(s) / float(segments);
    uvs.push_back({u, 1.0f - float(r) / float(rings)});
  };
  for (std::uint32_t r = 0; r < rings; ++r) {
    for (std::uint32_t s = 0; s < segments; ++s) {
      const float mid = (float(s) + 0.5f) / float(segments);
      if (r != 0) {  // (r, s), (r + 1, s), (r, s + 1)
        corner(r, s, mid);
        corner(r + 1, s, mid);
        corner(r, s + 1, mid);
      }
      if (r + 1 != rings) {  // (r, s + 1), (r + 1, s), (r + 1, s + 1)
        corner(r, s + 1, mid);
        corner(r + 1, s, mid);
        corner(r + 1, s + 1, mid);
      }
    }
  }
  TriangleMesh m = triangle_mesh(p, std::move(idx), std::move(uvs));
  std::vector<Vec3> normals;
  for (std::uint32_t i : m.indices.span()) normals.push_back(p[i]);
  m.normals = SharedArray<Vec3>(std::move(normals));
  return m;
}

}  // namespace core::model::surface::testing
