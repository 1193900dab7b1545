#include "core/state/tool/preview_job.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>

#include "core/state/tool/paint_context.hpp"
#include "core/state/tool/target_filter.hpp"
#include "core/state/tool/tile_jobs.hpp"

namespace core::state::tool {
namespace {

// A preview runs on the job pool from this many pixels on.
constexpr std::int64_t kParallelPixels = 2049;

}  // namespace

void preview_pixel(const PreviewJob& job, std::uint32_t column, std::uint32_t row) {
  const ToolBlitPixel* pixel = job.view.pixel_at(column, row);
  if (!pixel || !pixel->has_triangle()) return;
  if (!ToolTargetFilter::accepts_triangle(job.influence, job.context, job.surface, pixel->triangle)) return;
  const TexelSample texel{pixel->barycentric, pixel->position, pixel->triangle, column, row};
  float w = 0.0f;
  const std::optional<std::size_t> copy = strongest_copy(
      job.dabs.size(),
      [&](std::size_t c) {
        const BrushDab& dab = job.dabs[c];
        return Influence::weight_at(job.influence, job.context, job.surface, dab.view_index, texel) *
               BrushKernel::weight_at(job.falloff, job.context.brush_alpha.get(), dab, texel);
      },
      w);
  if (!copy) return;
  const DabPaint paint{job.kernel, job.context, job.dabs[*copy], job.surface};
  auto& canvases = job.view.domain_canvases.canvases;
  for (std::size_t i = 0; i < job.target_domains.size(); ++i) {
    if (job.target_domains[i] >= canvases.size()) continue;
    paint_kernel(canvases[static_cast<std::size_t>(job.target_domains[i])], column, row, texel, w, i, paint);
  }
}

void preview_columns(const PreviewJob& job, std::uint32_t x0, std::uint32_t x1, std::uint32_t y0, std::uint32_t y1,
                     bool parallel) {
  auto columns = [&](std::uint32_t from, std::uint32_t to) {
    for (std::uint32_t x = from; x < to; ++x)
      for (std::uint32_t y = y0; y < y1; ++y) preview_pixel(job, x, y);
  };
  if (!parallel) {
    columns(x0, x1);
    return;
  }
  tbb::parallel_for(tbb::blocked_range<std::uint32_t>(x0, x1),
                    [&](const tbb::blocked_range<std::uint32_t>& r) { columns(r.begin(), r.end()); });
}

void preview_rects(const PreviewJob& job, std::span<const model::IRect> rects, mathlib::IVec2 size) {
  for (const model::IRect r : model::disjoint_union(rects)) {
    const std::int64_t x0 = std::max<std::int64_t>(r.x, 0), y0 = std::max<std::int64_t>(r.y, 0);
    const std::int64_t x1 = std::min<std::int64_t>(std::int64_t{r.x} + r.w, size.x);
    const std::int64_t y1 = std::min<std::int64_t>(std::int64_t{r.y} + r.h, size.y);
    if (x0 < x1 && y0 < y1)
      preview_columns(job, static_cast<std::uint32_t>(x0), static_cast<std::uint32_t>(x1),
                      static_cast<std::uint32_t>(y0), static_cast<std::uint32_t>(y1),
                      std::int64_t{r.w} * r.h >= kParallelPixels);
  }
}

}  // namespace core::state::tool
