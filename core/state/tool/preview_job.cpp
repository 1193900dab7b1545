#include "core/state/tool/preview_job.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "core/state/tool/paint_context.hpp"
#include "core/state/tool/target_filter.hpp"

namespace core::state::tool {

void preview_pixel(const PreviewJob& job, std::uint32_t column, std::uint32_t row) {
  const ToolBlitPixel* pixel = job.view.pixel_at(column, row);
  if (!pixel || !pixel->has_triangle()) return;
  if (!ToolTargetFilter::accepts_triangle(job.influence, job.context, job.surface, pixel->triangle)) return;
  const TexelSample texel{pixel->barycentric, pixel->position, pixel->triangle, column, row};
  const float w = Influence::weight_at(job.influence, job.context, job.surface, job.dab.view_index, texel) *
                  BrushKernel::weight_at(job.falloff, job.context.brush_alpha.get(), job.dab, texel);
  if (!(w > 0.0f)) return;
  const DabPaint paint{job.kernel, job.context, job.dab, job.surface};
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

}  // namespace core::state::tool
