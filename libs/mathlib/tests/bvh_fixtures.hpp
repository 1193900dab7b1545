/*
 * Builds meshes in memory and turns them into hierarchies. Each generator fills a Mesh whose index
 * list holds three entries per triangle, so triangle t starts at index 3t, and build() hands both
 * arrays to Bvh::build. The random soup gives every triangle its own vertices, while the grids and
 * the stacked copies share theirs, so that rays can meet several triangles at one distance.
 */
#pragma once

// Small meshes made by code for the hierarchy tests.

#include "mathlib/data/bvh/bvh.hpp"
#include "mathlib/vec.hpp"

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace mathlib::data::bvh::testing {

struct Mesh {
  std::vector<Vec3> positions;
  std::vector<uint32_t> indices;

  uint32_t add_vertex(Vec3 p) {
    positions.push_back(p);
    return static_cast<uint32_t>(positions.size() - 1);
  }
  void add_triangle(Vec3 a, Vec3 b, Vec3 c) {
    indices.push_back(add_vertex(a));
    indices.push_back(add_vertex(b));
    indices.push_back(add_vertex(c));
  }
  std::size_t triangle_count() const { return indices.size() / 3; }
  Vec3 corner(std::size_t t, int k) const { return positions[indices[3 * t + k]]; }

  // Copies both arrays into shared constant vectors, so later changes to the mesh do not reach a
  // hierarchy already built.
  Bvh build(BvhBuildOptions options = {}) const {
    return Bvh::build(std::make_shared<const std::vector<Vec3>>(positions),
                      std::make_shared<const std::vector<uint32_t>>(indices), options);
  }
};

// Corners lie within `size` of a random centre on each axis, so coordinates can reach extent +
// size, 10.5 with the defaults.
inline Mesh random_soup(std::size_t n, uint32_t seed, float extent = 10.0f, float size = 0.5f) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> where(-extent, extent);
  std::uniform_real_distribution<float> offset(-size, size);
  Mesh m;
  for (std::size_t t = 0; t < n; ++t) {
    const Vec3 c{where(rng), where(rng), where(rng)};
    m.add_triangle(c + Vec3{offset(rng), offset(rng), offset(rng)}, c + Vec3{offset(rng), offset(rng), offset(rng)},
                   c + Vec3{offset(rng), offset(rng), offset(rng)});
  }
  return m;
}

/// A grid of nx x ny quads (two triangles each) with shared vertices, over
/// [0, nx] x [0, ny], lifted by `height(x, y)`.
template <class Height>
Mesh grid(uint32_t nx, uint32_t ny, Height height) {
  Mesh m;
  for (uint32_t y = 0; y <= ny; ++y)
    for (uint32_t x = 0; x <= nx; ++x)
      m.positions.push_back({float(x), float(y), height(float(x), float(y))});
  // A row holds nx + 1 vertices, so with nx = 2, v(1, 1) = 1 * 3 + 1 = 4. Both triangles of a quad
  // use the diagonal from (x, y) to (x + 1, y + 1).
  auto v = [&](uint32_t x, uint32_t y) { return y * (nx + 1) + x; };
  for (uint32_t y = 0; y < ny; ++y)
    for (uint32_t x = 0; x < nx; ++x) {
      m.indices.insert(m.indices.end(), {v(x, y), v(x + 1, y), v(x + 1, y + 1)});
      m.indices.insert(m.indices.end(), {v(x, y), v(x + 1, y + 1), v(x, y + 1)});
    }
  return m;
}

inline Mesh flat_grid(uint32_t nx, uint32_t ny) {
  return grid(nx, ny, [](float, float) { return 0.0f; });
}

/// n copies of one triangle, all sharing its three vertices.
inline Mesh stacked(std::size_t n, Vec3 a, Vec3 b, Vec3 c) {
  Mesh m;
  m.positions = {a, b, c};
  for (std::size_t t = 0; t < n; ++t) m.indices.insert(m.indices.end(), {0u, 1u, 2u});
  return m;
}

}  // namespace mathlib::data::bvh::testing
