/*
 * Finds barycentric weights by solving a two-by-two system made of dot products of the source
 * triangle's edges. The result starts zero-filled, and each entry writes just its own three slots,
 * so the parallel blocks never touch the same output and a skipped entry already holds its (0, 0).
 */
#include "ruzazi-accel/barycentric.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <cmath>

namespace ruzazi_accel::barycentric {

using mathlib::Vec2;
using mathlib::Vec3;

std::vector<Vec2> source_barycentrics(std::span<const Vec3> query_positions,
                                      std::span<const std::uint32_t> source_triangles,
                                      std::span<const Vec3> source_positions,
                                      std::span<const std::uint32_t> source_indices) {
  const std::size_t triangles = std::min(source_triangles.size(), query_positions.size() / 3);
  std::vector<Vec2> weights(query_positions.size(), Vec2{0, 0});
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, triangles, 4096), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i) {
      const std::uint64_t s = source_triangles[i];
      // With s held in 64 bits, 3 * s + 2 cannot wrap for any 32-bit triangle number.
      if (3 * s + 2 >= source_indices.size()) continue;
      const std::uint32_t i0 = source_indices[3 * s];
      const std::uint32_t i1 = source_indices[3 * s + 1];
      const std::uint32_t i2 = source_indices[3 * s + 2];
      if (i0 >= source_positions.size() || i1 >= source_positions.size() || i2 >= source_positions.size()) continue;
      const Vec3 p0 = source_positions[i0];
      const Vec3 e1 = source_positions[i1] - p0;
      const Vec3 e2 = source_positions[i2] - p0;
      const float d00 = mathlib::dot(e1, e1);
      const float d01 = mathlib::dot(e1, e2);
      const float d11 = mathlib::dot(e2, e2);
      const float d = d00 * d11 - d01 * d01;
      // The negated comparison also skips a NaN determinant.
      if (!(std::fabs(d) >= 1.1920929e-07f)) continue;
      for (std::size_t k = 0; k < 3; ++k) {
        const Vec3 q = query_positions[3 * i + k] - p0;
        const float d20 = mathlib::dot(q, e1);
        const float d21 = mathlib::dot(q, e2);
        const float v = (d11 * d20 - d01 * d21) / d;
        const float w = (d00 * d21 - d01 * d20) / d;
        // v and w weigh i1 and i2. For corners (0,0,0), (2,0,0), (0,2,0) and point (0.5,0.5,3),
        // d00 = d11 = 4, d01 = 0 and d20 = d21 = 1, so v = w = 4/16 and the pair is (0.5, 0.25).
        weights[3 * i + k] = {1.0f - v - w, v};
      }
    }
  });
  return weights;
}

}  // namespace ruzazi_accel::barycentric
