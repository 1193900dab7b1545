/*
 * Builds a flat, evenly spaced grid of triangles and works out the grid size that suits a layer.
 * Positions are shared between cells, while UVs, normals and tangents are stored once per triangle
 * corner, so these arrays run parallel to the indices.
 */
#include "core/model/surface/plane_mesh.hpp"

#include <algorithm>
#include <cmath>

namespace core::model::surface {

using mathlib::Vec2;
using mathlib::Vec3;
using mathlib::Vec4;

TriangleMesh build_plane_mesh(std::uint32_t nx, std::uint32_t ny, float height) {
  // A single row or column would divide by zero below.
  nx = std::max<std::uint32_t>(nx, 2);
  ny = std::max<std::uint32_t>(ny, 2);
  // Written as a negated comparison so that a height that is not a number also becomes 1.
  if (!(height > 0.0f)) height = 1.0f;
  const float fx = static_cast<float>(nx - 1);
  const float fy = static_cast<float>(ny - 1);
  std::vector<Vec3> positions;
  positions.reserve(std::size_t{nx} * ny);
  for (std::uint32_t i = 0; i < ny; ++i) {
    for (std::uint32_t k = 0; k < nx; ++k) {
      // With `nx` 3 the x values are -0.5, 0 and 0.5; y runs the same way from -height / 2 to
      // height / 2.
      positions.push_back(
          {static_cast<float>(k) / fx - 0.5f, static_cast<float>(i) / fy * height - 0.5f * height, 0.0f});
    }
  }
  // A 3 x 2 grid has 2 cells and so 12 corners. Starting with a `size_t` keeps the product from
  // wrapping at 32 bits.
  const std::size_t corners = std::size_t{6} * (nx - 1) * (ny - 1);
  std::vector<std::uint32_t> indices;
  std::vector<Vec2> uvs;
  indices.reserve(corners);
  uvs.reserve(corners);
  for (std::uint32_t i = 0; i + 1 < ny; ++i) {
    for (std::uint32_t c = 0; c + 1 < nx; ++c) {
      // The cell's lower left vertex: with `nx` 3, row 0 and column 1 it is 1, giving triangles
      // (1, 2, 5) and (1, 5, 4).
      const std::uint32_t b = i * nx + c;
      indices.insert(indices.end(), {b, b + 1, b + nx + 1, b, b + nx + 1, b + nx});
      const float u0 = static_cast<float>(c) / fx;
      const float u1 = static_cast<float>(c + 1) / fx;
      const float v0 = static_cast<float>(i) / fy;
      const float v1 = static_cast<float>(i + 1) / fy;
      // Must follow the corner order of the indices above, since UVs are matched to corners by
      // position in the array.
      uvs.insert(uvs.end(), {Vec2{u0, v0}, Vec2{u1, v0}, Vec2{u1, v1}, Vec2{u0, v0}, Vec2{u1, v1}, Vec2{u0, v1}});
    }
  }
  TriangleMesh mesh;
  mesh.positions = SharedArray<Vec3>(std::move(positions));
  mesh.indices = SharedArray<std::uint32_t>(std::move(indices));
  mesh.uvs = SharedArray<Vec2>(std::move(uvs));
  mesh.normals = SharedArray<Vec3>(std::vector<Vec3>(corners, Vec3{0, 0, 1}));
  mesh.tangents = SharedArray<Vec4>(std::vector<Vec4>(corners, Vec4{1, 0, 0, 1}));
  return mesh;
}

PlaneGrid plane_grid_for(mathlib::IVec2 layer_resolution, const TextureSet& set) {
  // 2048 pixels give 4 and 1000 give 1, raised to 2. Testing the sign first keeps a negative size
  // from turning into a huge unsigned count.
  auto count = [](std::int32_t pixels) {
    return std::max<std::uint32_t>(2, pixels > 0 ? static_cast<std::uint32_t>(pixels) / 512 : 0);
  };
  PlaneGrid grid;
  grid.nx = count(layer_resolution.x);
  grid.ny = count(layer_resolution.y);
  grid.height = set.uv_aspect();
  return grid;
}

}  // namespace core::model::surface
