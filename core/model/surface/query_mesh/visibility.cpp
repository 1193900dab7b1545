/*
 * Turns a padded mesh into the mesh that picking rays are cast against. The mesh is first cut into
 * pieces, each marked as skirt or not and tied to its source triangle; then the pieces of hidden
 * triangles are dropped, and barycentric weights and a hierarchy are built over the rest. The
 * filter counts in parallel before it writes in parallel, which keeps the pieces in their order.
 */
#include "core/model/surface/query_mesh/visibility.hpp"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <memory>
#include <numeric>

#include "ruzazi-accel/barycentric.hpp"

namespace core::model::surface {
namespace {

// Chunk bounds depend only on this size and the piece count, not on how many threads run, so both
// passes split the pieces alike.
constexpr std::size_t kChunk = 1 << 14;

}  // namespace

VisibleQueryTriangles build_visibility_query(std::span<const ruzazi_accel::tesselator::TesselTriangle> pieces,
                                             std::span<const TriangleState> states,
                                             std::span<const std::uint8_t> skirt) {
  // A skirt list shorter than the pieces is ignored as a whole, and the output then has no skirt
  // entries.
  const bool with_skirt = !skirt.empty() && skirt.size() >= pieces.size();
  auto visible = [&](const ruzazi_accel::tesselator::TesselTriangle& p) {
    return p.source < states.size() && states[p.source].visible != 0;
  };
  // Counts per fixed chunk, then every chunk fills its own range.
  const std::size_t chunks = (pieces.size() + kChunk - 1) / kChunk;
  // Slot c + 1 first takes chunk c's own count, so no two chunks write the same slot.
  std::vector<std::size_t> first(chunks + 1, 0);
  tbb::parallel_for(std::size_t{0}, chunks, [&](std::size_t c) {
    const std::size_t end = std::min(pieces.size(), (c + 1) * kChunk);
    first[c + 1] = static_cast<std::size_t>(
        std::count_if(pieces.begin() + static_cast<std::ptrdiff_t>(c * kChunk),
                      pieces.begin() + static_cast<std::ptrdiff_t>(end), visible));
  });
  // The running sum turns counts into start positions: counts 5, 0 and 7 become 0, 5, 5, 12, and
  // the last entry is the total.
  for (std::size_t c = 0; c < chunks; ++c) first[c + 1] += first[c];
  const std::size_t kept = first[chunks];
  VisibleQueryTriangles out;
  // Sized before the second pass, so the chunks can write to separate ranges without locks and
  // nothing reallocates under them.
  out.positions.resize(3 * kept);
  out.indices.resize(3 * kept);
  out.uvs.resize(3 * kept);
  out.source_triangles.resize(kept);
  if (with_skirt) out.skirt.resize(kept);
  tbb::parallel_for(std::size_t{0}, chunks, [&](std::size_t c) {
    std::size_t i = first[c];
    const std::size_t end = std::min(pieces.size(), (c + 1) * kChunk);
    for (std::size_t p = c * kChunk; p < end; ++p) {
      if (!visible(pieces[p])) continue;
      for (std::size_t k = 0; k < 3; ++k) {
        out.positions[3 * i + k] = pieces[p].positions[k];
        out.uvs[3 * i + k] = pieces[p].uvs[k];
        // Corners are not shared between pieces: kept piece 2 uses vertices 6, 7 and 8.
        out.indices[3 * i + k] = static_cast<std::uint32_t>(3 * i + k);
      }
      out.source_triangles[i] = pieces[p].source;
      if (with_skirt) out.skirt[i] = skirt[p];
      ++i;
    }
  });
  return out;
}

VisibilityQueryMesh build_visibility_query_mesh(PaddedMesh padded, const TriangleMesh& source_mesh,
                                                std::span<const TriangleState> states) {
  const std::size_t triangles = std::min(padded.indices.size() / 3, padded.triangle_map.size());
  // The default `skirt_start` is the largest `size_t`, so a mesh that leaves it alone has no
  // skirt.
  const bool has_skirt = padded.skirt_start < triangles;
  // With a skirt the pieces are cut with their own triangle's number as
  // their source, which tells the skirt's pieces apart; then each takes
  // its source triangle.
  std::vector<std::uint32_t> numbers;
  if (has_skirt) {
    numbers.resize(triangles);
    std::iota(numbers.begin(), numbers.end(), 0u);
  }
  std::vector<ruzazi_accel::tesselator::TesselTriangle> pieces = ruzazi_accel::tesselator::tesselate_query_triangles(
      padded.positions, padded.indices, padded.uvs, has_skirt ? std::span<const std::uint32_t>(numbers) : padded.triangle_map);
  std::vector<std::uint8_t> skirt;
  if (has_skirt) {
    skirt.resize(pieces.size());
    tbb::parallel_for(std::size_t{0}, pieces.size(), [&](std::size_t p) {
      // The flag must be taken before the next line overwrites `source`. With `skirt_start` 10, a
      // piece numbered 12 is flagged 1 and then takes entry 12 of the triangle map.
      skirt[p] = pieces[p].source >= padded.skirt_start ? 1 : 0;
      pieces[p].source = padded.triangle_map[pieces[p].source];
    });
  }
  VisibleQueryTriangles visible = build_visibility_query(pieces, states, skirt);
  // Swapping with an empty vector gives the memory back now, before the hierarchy is built;
  // `clear` would keep the capacity.
  std::vector<ruzazi_accel::tesselator::TesselTriangle>().swap(pieces);
  std::vector<std::uint8_t>().swap(skirt);

  VisibilityQueryMesh query;
  query.padding_outline = SharedArray<Vec2>(std::move(padded.padding_outline));
  // Has to run before the positions are moved out of `visible` below.
  query.source_barycentrics = ruzazi_accel::barycentric::source_barycentrics(
      visible.positions, visible.source_triangles, source_mesh.positions.span(), source_mesh.indices.span());
  // Held by shared pointer so that the hierarchy and the query mesh can use the same arrays
  // without a second copy.
  auto positions = std::make_shared<const std::vector<Vec3>>(std::move(visible.positions));
  auto indices = std::make_shared<const std::vector<std::uint32_t>>(std::move(visible.indices));
  query.hierarchy = Bvh::build(positions, indices, {8, false});
  query.query_positions = SharedArray<Vec3>::from_shared(std::move(positions));
  query.query_indices = SharedArray<std::uint32_t>::from_shared(std::move(indices));
  query.query_uvs = SharedArray<Vec2>(std::move(visible.uvs));
  query.source_triangles = std::move(visible.source_triangles);
  query.padding_skirt = std::move(visible.skirt);
  return query;
}

}  // namespace core::model::surface
