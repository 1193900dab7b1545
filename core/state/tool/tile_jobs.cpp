/*
 * Walks the texels of triangles on a canvas, or the pixels of viewport rectangles, on parallel
 * jobs, and holds the steps that stamp a dab at one such place. On the canvas side triangle lists
 * are merged, rasterised and cut into bands of rows; each texel is offered to its triangles in
 * order until one takes it, and bit sets shared by the bands record that. On the viewport side
 * columns are divided among jobs, and each thread gathers the area it drew. Either way a place
 * becomes a `TexelSample`, is weighed by kernel times influence, and goes to the paint kernel.
 * Callbacks can run concurrently.
 */
#include "core/state/tool/tile_jobs.hpp"

#include <tbb/blocked_range.h>
#include <tbb/combinable.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <bit>
#include <limits>
#include <vector>

#include "core/state/tool/paint_context.hpp"
#include "core/state/tool/target_filter.hpp"
#include "support/fatal.hpp"

namespace core::state::tool {
namespace {

// Rows visited by one job of the banded passes.
constexpr std::int64_t kBandRows = 16;
// Viewport rectangles up to this many pixels run on the calling thread.
constexpr std::int64_t kSequentialPixels = 2048;

// The bounding box of pixels, empty at first.
struct DrawnBox {
  // These starting values lose every min and max, so the first pixel replaces them and merging an
  // empty box changes nothing. The upper bounds are exclusive.
  std::int64_t x0 = std::numeric_limits<std::int64_t>::max(), y0 = std::numeric_limits<std::int64_t>::max();
  std::int64_t x1 = std::numeric_limits<std::int64_t>::min(), y1 = std::numeric_limits<std::int64_t>::min();

  // Pixels (10, 5) and (12, 9) give x 10 to 13 and y 5 to 10, which `rect` returns as 3 wide and 5
  // high at (10, 5).
  void add(std::int64_t x, std::int64_t y) {
    x0 = std::min(x0, x), y0 = std::min(y0, y);
    x1 = std::max(x1, x + 1), y1 = std::max(y1, y + 1);
  }
  void add(const DrawnBox& b) {
    x0 = std::min(x0, b.x0), y0 = std::min(y0, b.y0);
    x1 = std::max(x1, b.x1), y1 = std::max(y1, b.y1);
  }
  // Pixels of a viewport: the box fits 32 bits.
  std::optional<model::IRect> rect() const {
    // Has to come before the subtractions: in a box without pixels they would overflow 64 bits.
    if (x1 <= x0 || y1 <= y0) return std::nullopt;
    return model::IRect{static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0),
                        static_cast<std::int32_t>(x1 - x0), static_cast<std::int32_t>(y1 - y0)};
  }
};

}  // namespace

// Calls for different bands may overlap in time, so what `visit` writes without a lock must belong
// to the texel's own band of rows.
void visit_texel_bands(std::span<const std::span<const CachedTexel>> lists,
                       const std::function<void(std::size_t list, const CachedTexel& texel)>& visit) {
  visit_texel_band_runs(lists, [&](std::size_t i, std::span<const CachedTexel> texels) {
    for (const CachedTexel& texel : texels) visit(i, texel);
  });
}

// Each list must be ordered by row: its first and last entries tell which bands it reaches, and a
// binary search cuts out each band's part. The spans passed to `visit` point into the caller's
// lists.
void visit_texel_band_runs(std::span<const std::span<const CachedTexel>> lists,
                           const std::function<void(std::size_t list, std::span<const CachedTexel> texels)>& visit) {
  // (band, list) for every band a list reaches (most lists lie in one),
  // sorted by band and keeping list order within a band.
  std::vector<std::pair<std::int64_t, std::size_t>> reach;
  reach.reserve(lists.size());
  for (std::size_t i = 0; i < lists.size(); ++i) {
    if (lists[i].empty()) continue;
    // A list with rows 10 to 40 reaches bands 0, 1 and 2, so it is entered three times.
    const std::int64_t first = lists[i].front().row / kBandRows, last = lists[i].back().row / kBandRows;
    for (std::int64_t band = first; band <= last; ++band) reach.emplace_back(band, i);
  }
  // The sort must be stable: `triangle_pass` counts on earlier lists coming first within a band.
  std::stable_sort(reach.begin(), reach.end(), [](const auto& p, const auto& q) { return p.first < q.first; });
  std::vector<std::size_t> group_starts;
  for (std::size_t g = 0; g < reach.size(); ++g)
    if (g == 0 || reach[g].first != reach[g - 1].first) group_starts.push_back(g);
  // The closing entry gives the last group its end. When every list is empty it is the sole entry,
  // which makes zero groups and starts no job.
  group_starts.push_back(reach.size());

  // A group is never split between jobs, so lists that share a texel meet in one job, one after
  // the other.
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, group_starts.size() - 1), [&](const auto& r) {
    for (std::size_t g = r.begin(); g < r.end(); ++g) {
      const std::int64_t row0 = reach[group_starts[g]].first * kBandRows, row1 = row0 + kBandRows;
      for (std::size_t e = group_starts[g]; e < group_starts[g + 1]; ++e) {
        const std::size_t i = reach[e].second;
        const std::span<const CachedTexel> list = lists[i];
        auto by_row = [](const CachedTexel& t, std::int64_t row) { return t.row < row; };
        // For band 1 (rows 16 to 31) this finds the first texel with row 16 or more, and the next
        // search the first with row 32 or more.
        auto begin = std::lower_bound(list.begin(), list.end(), row0, by_row);
        auto end = std::lower_bound(begin, list.end(), row1, by_row);
        // A list may have no texel in a band between its first and last, for instance when its
        // triangle wraps around the texture's edge.
        if (begin != end) visit(i, std::span<const CachedTexel>(begin, end));
      }
    }
  });
}

// Blends the values at the painted triangle's three corners; the third weight is what the other
// two leave of 1. With weights 0.5 and 0.25, corners at x = 0, 4 and 8 give x = 3. The blended
// source barycentrics place the texel within the source face, whose index the sample carries.
TexelSample texel_sample(const SurfaceView& surface, std::uint32_t triangle, const CachedTexel& texel) {
  const std::size_t k = std::size_t{triangle} * 3;
  const float w0 = texel.barycentric.x, w1 = texel.barycentric.y, w2 = 1.0f - w0 - w1;
  TexelSample sample;
  sample.barycentric = w0 * surface.source_barycentrics[k] + w1 * surface.source_barycentrics[k + 1] +
                       w2 * surface.source_barycentrics[k + 2];
  sample.position = w0 * surface.positions[k] + w1 * surface.positions[k + 1] + w2 * surface.positions[k + 2];
  sample.face = surface.source_faces[triangle];
  sample.column = texel.column;
  sample.row = texel.row;
  return sample;
}

// The pixel already holds its barycentrics and position, so nothing is blended. Column and row are
// those of the viewport here, not of a texture.
TexelSample pixel_sample(const ToolBlitPixel& pixel, std::uint32_t column, std::uint32_t row) {
  TexelSample sample;
  sample.barycentric = pixel.barycentric;
  sample.position = pixel.position;
  sample.face = pixel.triangle;
  sample.column = column;
  sample.row = row;
  return sample;
}

namespace {

using Listed = ListedTriangle;

// The triangle pass over `order`: `offer(listed, column, row, sample)` for
// each triangle that reaches a texel until one takes it (answers true).
// The surface's own triangles go before the skirt's, each kind in order:
// the first to take a texel gives it its sample.
template <class Offer>
void triangle_pass(std::vector<Listed> order, const SurfaceView& surface, mathlib::IVec2 resolution,
                   const Offer& offer) {
  // Texels store column and row in 16 bits, so 65536 is the longest side whose last index, 65535,
  // still fits.
  if (resolution.x <= 0 || resolution.y <= 0 || resolution.x > 65536 || resolution.y > 65536) return;
  const std::size_t surface_lists = static_cast<std::size_t>(
      std::stable_partition(order.begin(), order.end(),
                            [&](const Listed& l) { return !surface.is_skirt(l.triangle); }) -
      order.begin());
  // Each job fills its own slots, which keeps the order without locks. `lists` only points into
  // these vectors, so they must live until the visit ends.
  std::vector<std::vector<CachedTexel>> made(order.size());
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, order.size()), [&](const auto& r) {
    for (std::size_t i = r.begin(); i < r.end(); ++i)
      made[i] = rasterize_triangle_texels(order[i].triangle, surface, resolution.x, resolution.y);
  });
  std::vector<std::span<const CachedTexel>> lists(made.begin(), made.end());

  // Two bits per texel of the rows the lists reach (a band's job touches
  // only its own rows' words): `closed`, taken by a triangle; `reached`,
  // reached by a surface triangle, which the skirt then leaves alone (kept
  // only when the lists have skirt pieces). Within a band every surface
  // list comes before every skirt list, so `reached` is whole by the
  // skirt's turn.
  TexelBits closed(lists, resolution.x);
  if (closed.empty()) return;
  const bool has_skirt = surface_lists < order.size();
  std::optional<TexelBits> reached;
  // Built from the same lists and width as `closed`, so a place found in one is valid in the
  // other.
  if (has_skirt) reached.emplace(lists, resolution.x);
  visit_texel_bands(lists, [&](std::size_t i, const CachedTexel& texel) {
    const TexelBits::Place p = closed.at(texel);
    const bool on_surface = i < surface_lists;
    if (on_surface && has_skirt) reached->word(p.word) |= p.bit;
    // Skirt pieces are refused where a surface triangle reached the texel, even if it declined it.
    // Without skirt pieces `on_surface` is true for every list, so the unset `reached` is not
    // read.
    if ((closed.word(p.word) | (on_surface ? 0 : reached->word(p.word))) & p.bit) return;
    if (offer(order[i], texel.column, texel.row, texel_sample(surface, order[i].triangle, texel)))
      closed.word(p.word) |= p.bit;
  });
}

}  // namespace

void for_each_triangle_texel(std::span<const std::uint32_t> triangles, const SurfaceView& surface,
                             mathlib::IVec2 resolution, const TriangleTexelWork& work) {
  triangle_pass(list_copies_triangles(std::span(&triangles, 1)), surface, resolution,
                [&](const Listed&, std::uint16_t column, std::uint16_t row, const TexelSample& sample) {
                  return work(column, row, sample);
                });
}

void for_each_triangle_texel(std::span<const TriangleTexelCopy> copies, const SurfaceView& surface,
                             mathlib::IVec2 resolution) {
  // The copies are tracked as bits of a 32-bit mask.
  if (copies.empty() || copies.size() > 32) return;
  // Every triangle once, with the copies that list it, in the order of its
  // first listing.
  std::vector<std::span<const std::uint32_t>> triangle_lists;
  for (const TriangleTexelCopy& c : copies) triangle_lists.push_back(c.triangles);
  triangle_pass(list_copies_triangles(triangle_lists), surface, resolution,
                [&](const Listed& listed, std::uint16_t column, std::uint16_t row, const TexelSample& sample) {
                  // The listing copies' weights; they are asked strongest
                  // first until one takes the texel.
                  float weights[32];
                  // Each round drops the lowest set bit: a mask of 101 in binary visits copy 0,
                  // then copy 2. Entries of copies that do not list the triangle stay unset.
                  for (std::uint32_t m = listed.copies; m != 0; m &= m - 1) {
                    const TriangleTexelCopy& copy = copies[static_cast<std::size_t>(std::countr_zero(m))];
                    weights[std::countr_zero(m)] = copy.weigh ? copy.weigh(sample) : 1.0f;
                  }
                  std::uint32_t left = listed.copies;
                  float w = 0.0f;
                  while (const std::optional<std::size_t> best =
                             strongest_copy(left, [&](std::size_t c) { return weights[c]; }, w)) {
                    // Cleared before the copy is asked, so one that declines is not picked again.
                    // With weights 0.2 and 0.7, copy 1 is asked first and copy 0 only if it
                    // declines.
                    left &= ~(std::uint32_t{1} << *best);
                    if (copies[*best].apply(column, row, sample, w)) return true;
                  }
                  return false;
                });
}

void for_each_view_pixel(const ViewportQuery& query, std::optional<model::IRect> rect,
                         const std::function<bool(std::uint32_t column, std::uint32_t row)>& work) {
  const model::IRect r = rect.value_or(model::IRect{0, 0, query.size.x, query.size.y});
  for_each_view_pixel(query, std::span(&r, 1), work);
}

void for_each_rect_part(
    std::span<const model::IRect> rects, mathlib::IVec2 size,
    const std::function<void(std::int64_t x0, std::int64_t x1, std::int64_t y0, std::int64_t y1)>& columns) {
  for (const model::IRect r : model::disjoint_union(rects)) {
    // Clips to the viewport; the sums are taken in 64 bits so that a rectangle far out cannot
    // overflow.
    const std::int64_t x0 = std::max<std::int64_t>(r.x, 0);
    const std::int64_t x1 = std::min<std::int64_t>(size.x, std::int64_t{r.x} + r.w);
    const std::int64_t y0 = std::max<std::int64_t>(r.y, 0);
    const std::int64_t y1 = std::min<std::int64_t>(size.y, std::int64_t{r.y} + r.h);
    if (x0 >= x1 || y0 >= y1) continue;
    // The size counts before clipping: 64 x 32 is 2048 pixels and stays on the calling thread, 64
    // x 33 is split by columns.
    if (std::int64_t{r.w} * r.h > kSequentialPixels) {
      tbb::parallel_for(tbb::blocked_range<std::int64_t>(x0, x1),
                        [&](const auto& range) { columns(range.begin(), range.end(), y0, y1); });
    } else {
      columns(x0, x1, y0, y1);
    }
  }
}

void for_each_view_pixel(const ViewportQuery& query, std::span<const model::IRect> rects,
                         const std::function<bool(std::uint32_t column, std::uint32_t row)>& work) {
  // The box of the pixels drawn into, per job: only that part of the
  // picture changed, and only that is composed again.
  tbb::combinable<DrawnBox> drawn;
  for_each_rect_part(rects, query.size, [&](std::int64_t x0, std::int64_t x1, std::int64_t y0, std::int64_t y1) {
    // One thread may run several column ranges; its box keeps growing over them.
    DrawnBox& box = drawn.local();
    for (std::int64_t c = x0; c < x1; ++c)
      for (std::int64_t row = y0; row < y1; ++row)
        if (work(static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(row))) box.add(c, row);
  });
  DrawnBox box;
  // All jobs have finished by now, so the boxes can be merged without a lock.
  drawn.combine_each([&](const DrawnBox& b) { box.add(b); });
  if (const std::optional<model::IRect> changed = box.rect()) {
    query.mark_dirty(*changed);
    if (!query.views.empty()) query.views[0].preview_drawn.add_rect(*changed);
  }
  if (query.preview_changed) *query.preview_changed = true;
}

float stamp_weight(const StampPass& pass, const TexelSample& sample) {
  const float wi = Influence::weight_at(pass.influence, pass.context, pass.surface, pass.dab.view_index, sample);
  const float wk = BrushKernel::weight_at(pass.falloff, pass.context.brush_alpha.get(), pass.dab, sample);
  return wk * wi;
}

bool stamp_texel(const StampPass& pass, std::uint16_t column, std::uint16_t row, const TexelSample& sample,
                 TexelChanges& changes) {
  return stamp_texel(pass, column, row, sample, stamp_weight(pass, sample), changes);
}

bool stamp_texel(const StampPass& pass, std::uint16_t column, std::uint16_t row, const TexelSample& sample,
                 float weight, TexelChanges& changes) {
  // Written as a negation so that a weight that is not a number is refused too.
  if (!(weight > 0.0f)) return false;
  const DabPaint paint{pass.kernel, pass.context, pass.dab, pass.surface};
  for (std::size_t j = 0; j < pass.targets.size(); ++j)
    if (paint_kernel(*pass.targets[j].canvas, column, row, sample, weight, j, paint)) changes.mark();
  // True means the texel is taken, even if no target's value changed; `changes` records the latter
  // separately.
  return !pass.targets.empty();
}

bool stamp_preview_pixel(std::span<const StampPass> passes, const ViewportQuery& query, std::uint32_t column,
                         std::uint32_t row) {
  if (query.views.empty() || passes.empty()) return false;
  ToolBlitSlot& view = query.views[0];
  const ToolBlitPixel* pixel = view.pixel_at(column, row);
  if (!pixel || !pixel->has_triangle()) return false;
  const StampPass& first = passes.front();
  // The first pass's filter decides for all copies.
  if (!ToolTargetFilter::accepts_triangle(first.influence, first.context, first.surface, pixel->triangle)) return false;
  const TexelSample sample = pixel_sample(*pixel, column, row);
  float w = 0.0f;
  // Only the strongest copy paints the pixel, so overlapping copies do not add up in the preview.
  const std::optional<std::size_t> copy =
      strongest_copy(first_copies(passes.size()), [&](std::size_t c) { return stamp_weight(passes[c], sample); }, w);
  if (!copy) return false;
  const StampPass& pass = passes[*copy];
  auto& canvases = view.domain_canvases.canvases;
  const DabPaint paint{pass.kernel, pass.context, pass.dab, pass.surface};
  for (std::size_t j = 0; j < pass.targets.size(); ++j) {
    // The domain picks the canvas within the view, while `j` still tells the paint kernel which
    // target it is painting.
    if (pass.targets[j].domain >= canvases.size()) support::fatal("Index out of bounds");
    paint_kernel(canvases[static_cast<std::size_t>(pass.targets[j].domain)], column, row, sample, w, j, paint);
  }
  return !pass.targets.empty();
}

}  // namespace core::state::tool
