#include "ruzazi-accel/tesselator.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace ruzazi_accel::tesselator {
namespace {

using mathlib::Vec2;
using mathlib::Vec3;

// Triangles per job. Fixed, so the way the work is cut never depends on the
// pool.
constexpr std::size_t kChunk = 1024;

float normalized_area(const TesselTriangle& t) {
  return std::fabs(mathlib::cross(t.uvs[1] - t.uvs[0], t.uvs[2] - t.uvs[0])) * 0.5f;
}

bool is_small(const TesselTriangle& t, float limit) {
  const float area = normalized_area(t);
  return !(area > limit);  // NaN counts as small
}

// Pieces a triangle of normalised area `area` is cut into: every cut halves
// the area exactly, so 2^k for the least k that brings it within `limit`.
std::uint64_t pieces_for(float area, float limit) {
  if (!(area > limit)) return 1;
  const double ratio = static_cast<double>(area) / static_cast<double>(limit);
  const double k = std::ceil(std::log2(ratio));
  return k >= 62.0 ? std::numeric_limits<std::uint64_t>::max() / 4 : std::uint64_t{1} << static_cast<int>(k);
}

// Cuts below this depth are not made: a triangle that needs more is
// degenerate in floating point (a midpoint that equals an end would repeat
// the same cut for ever). 2^40 pieces are far beyond any budget anyway.
constexpr std::uint32_t kMaxDepth = 40;

// A piece still to be judged: its corners in normalised units, which every
// decision measures, and the same corners in UV units, which the piece is
// handed out with. The UV corners are carried along rather than mapped back
// from the normalised ones: the way back rounds, and a corner that moved by
// a rounding step would no longer lie on the edge of an uncut neighbour or
// of the padding skirt, so texel centres on that edge would belong to
// neither side.
struct Pending {
  TesselTriangle triangle;
  std::array<Vec2, 3> uvs;
  std::uint32_t depth;
};

// Appends the pieces of `root` (normalised corners, and `root_uvs` in UV
// units) in depth-first order, second half first, with their UV corners.
void cut(const TesselTriangle& root, const std::array<Vec2, 3>& root_uvs, float limit,
         std::vector<TesselTriangle>& out, std::vector<Pending>& stack) {
  stack.clear();
  stack.push_back({root, root_uvs, 0});
  while (!stack.empty()) {
    const TesselTriangle t = stack.back().triangle;
    const std::array<Vec2, 3> uv = stack.back().uvs;
    const std::uint32_t depth = stack.back().depth;
    if (is_small(t, limit) || depth >= kMaxDepth) {
      stack.pop_back();
      out.push_back({uv, t.positions, t.source});
      continue;
    }
    const Vec2 ab = t.uvs[1] - t.uvs[0];
    const Vec2 bc = t.uvs[2] - t.uvs[1];
    const Vec2 ca = t.uvs[0] - t.uvs[2];
    const float d_ab = mathlib::dot(ab, ab);
    const float d_bc = mathlib::dot(bc, bc);
    const float d_ca = mathlib::dot(ca, ca);
    int p = 2;  // the split edge runs from corner p to corner p + 1
    if (d_ab >= d_bc && d_ab >= d_ca) {
      p = 0;
    } else if (d_bc >= d_ca && d_bc >= d_ab) {
      p = 1;
    }
    const int q = (p + 1) % 3;
    const int r = (p + 2) % 3;
    const Vec2 m_uv = (t.uvs[p] + t.uvs[q]) * 0.5f;
    const Vec3 m_pos = (t.positions[p] + t.positions[q]) * 0.5f;
    // The midpoint in UV units: halving is exact, so where the corners' sum
    // is (as it is for the corners of any grid of texels), the midpoint lies
    // exactly on the edge it cuts.
    const Vec2 m = (uv[p] + uv[q]) * 0.5f;
    TesselTriangle first{{t.uvs[p], m_uv, t.uvs[r]}, {t.positions[p], m_pos, t.positions[r]}, t.source};
    TesselTriangle second{{m_uv, t.uvs[q], t.uvs[r]}, {m_pos, t.positions[q], t.positions[r]}, t.source};
    stack.back() = {first, {uv[p], m, uv[r]}, depth + 1};
    stack.push_back({second, {m, uv[q], uv[r]}, depth + 1});
  }
}

}  // namespace

std::uint64_t piece_budget(std::uint64_t triangle_count) {
  return std::max<std::uint64_t>(std::uint64_t{1} << 22, 8 * triangle_count);
}

std::vector<TesselTriangle> tesselate_query_triangles(std::span<const Vec3> positions,
                                                      std::span<const std::uint32_t> indices,
                                                      std::span<const Vec2> uvs,
                                                      std::span<const std::uint32_t> triangle_map,
                                                      std::uint64_t budget) {
  const std::size_t triangle_count =
      std::min({indices.size() / 3, uvs.size() / 3, triangle_map.size()});
  if (triangle_count == 0) return {};

  // The normalising map U' = U / (max U - min U) - min U; only areas are
  // measured in it.
  Vec2 lo{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()};
  Vec2 hi{-lo.x, -lo.y};
  for (std::size_t c = 0; c < triangle_count * 3; ++c) {
    lo = {std::min(lo.x, uvs[c].x), std::min(lo.y, uvs[c].y)};
    hi = {std::max(hi.x, uvs[c].x), std::max(hi.y, uvs[c].y)};
  }
  const float su = 1.0f / (hi.x - lo.x);
  const float sv = 1.0f / (hi.y - lo.y);
  const float det = su * sv;
  const bool normalize = std::isfinite(su) && std::isfinite(sv) && std::isfinite(1.0f / det) && det != 0.0f;
  auto to_normalized = [&](Vec2 uv) { return normalize ? Vec2{uv.x * su - lo.x, uv.y * sv - lo.y} : uv; };

  // Triangle t with its corners in normalised units, and in `root_uvs` as
  // given.
  auto root_of = [&](std::size_t t, TesselTriangle& out, std::array<Vec2, 3>& root_uvs) {
    for (int k = 0; k < 3; ++k) {
      const std::uint32_t v = indices[3 * t + k];
      if (v >= positions.size()) return false;
      out.positions[k] = positions[v];
      root_uvs[k] = uvs[3 * t + k];
      out.uvs[k] = to_normalized(root_uvs[k]);
    }
    out.source = triangle_map[t];
    return true;
  };

  // Keep the piece count within the budget by raising the area limit for
  // the whole mesh. Without normalisation nothing is cut.
  float limit = normalize ? kMaxNormalizedArea : std::numeric_limits<float>::infinity();
  if (normalize) {
    if (budget == 0) budget = piece_budget(triangle_count);
    for (;;) {
      const std::uint64_t total = tbb::parallel_reduce(
          tbb::blocked_range<std::size_t>(0, triangle_count, kChunk), std::uint64_t{0},
          [&](const tbb::blocked_range<std::size_t>& r, std::uint64_t sum) {
            TesselTriangle root;
            std::array<Vec2, 3> root_uvs;
            for (std::size_t t = r.begin(); t != r.end(); ++t) {
              if (root_of(t, root, root_uvs)) sum += pieces_for(normalized_area(root), limit);
            }
            return sum;
          },
          [](std::uint64_t a, std::uint64_t b) { return a + b; });
      if (total <= budget || !(limit < 1.0f)) break;
      limit *= 2.0f;
    }
  }

  const std::size_t chunks = (triangle_count + kChunk - 1) / kChunk;
  std::vector<std::vector<TesselTriangle>> chunk_pieces(chunks);
  tbb::parallel_for(std::size_t{0}, chunks, [&](std::size_t chunk) {
    std::vector<TesselTriangle>& out = chunk_pieces[chunk];
    std::vector<Pending> stack;
    const std::size_t begin = chunk * kChunk;
    const std::size_t end = std::min(triangle_count, begin + kChunk);
    TesselTriangle root;
    std::array<Vec2, 3> root_uvs;
    for (std::size_t t = end; t-- > begin;) {
      if (root_of(t, root, root_uvs)) cut(root, root_uvs, limit, out, stack);
    }
  });

  std::size_t total = 0;
  for (const auto& pieces : chunk_pieces) total += pieces.size();
  std::vector<TesselTriangle> result;
  result.reserve(total);
  for (std::size_t chunk = chunks; chunk-- > 0;) {
    result.insert(result.end(), chunk_pieces[chunk].begin(), chunk_pieces[chunk].end());
    std::vector<TesselTriangle>().swap(chunk_pieces[chunk]);
  }
  return result;
}

}  // namespace ruzazi_accel::tesselator
