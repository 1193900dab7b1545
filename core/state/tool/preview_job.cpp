/*
 * Paints one dab into a view's screen-sized canvases, pixel by pixel. Rectangles are split into
 * parts, parts into columns, and each pixel takes its surface point from the view's pick record
 * before going through the target filter, the weighting of the symmetry copies and the paint
 * kernel.
 */
#include "core/state/tool/preview_job.hpp"

#include "core/state/tool/paint_context.hpp"
#include "core/state/tool/target_filter.hpp"
#include "core/state/tool/tile_jobs.hpp"

namespace core::state::tool {

void preview_pixel(const PreviewJob& job, std::uint32_t column, std::uint32_t row) {
  const ToolBlitPixel* pixel = job.view.pixel_at(column, row);
  if (!pixel || !pixel->has_triangle()) return;
  if (!ToolTargetFilter::accepts_triangle(job.influence, job.context, job.surface, pixel->triangle)) return;
  const TexelSample texel{pixel->barycentric, pixel->position, pixel->triangle, column, row};
  float w = 0.0f;
  const std::optional<std::size_t> copy = strongest_copy(
      first_copies(job.dabs.size()),
      [&](std::size_t c) {
        const BrushDab& dab = job.dabs[c];
        // The copies compete and are not summed: weights 0.3 and 0.6 paint the pixel once at 0.6,
        // using the second copy's dab.
        return Influence::weight_at(job.influence, job.context, job.surface, dab.view_index, texel) *
               BrushKernel::weight_at(job.falloff, job.context.brush_alpha.get(), dab, texel);
      },
      w);
  if (!copy) return;
  const DabPaint paint{job.kernel, job.context, job.dabs[*copy], job.surface};
  auto& canvases = job.view.domain_canvases.canvases;
  for (std::size_t i = 0; i < job.target_domains.size(); ++i) {
    if (job.target_domains[i] >= canvases.size()) continue;
    // The kernel gets the target index i, not the domain index, because per-target data such as
    // the dithering flags is stored in target order.
    paint_kernel(canvases[static_cast<std::size_t>(job.target_domains[i])], column, row, texel, w, i, paint);
  }
}

void preview_columns(const PreviewJob& job, std::uint32_t x0, std::uint32_t x1, std::uint32_t y0, std::uint32_t y1) {
  for (std::uint32_t x = x0; x < x1; ++x)
    for (std::uint32_t y = y0; y < y1; ++y) preview_pixel(job, x, y);
}

void preview_rects(const PreviewJob& job, std::span<const model::IRect> rects, mathlib::IVec2 size) {
  // Parts lie within the viewport, whose pixels fit 32 bits.
  for_each_rect_part(rects, size, [&](std::int64_t x0, std::int64_t x1, std::int64_t y0, std::int64_t y1) {
    preview_columns(job, static_cast<std::uint32_t>(x0), static_cast<std::uint32_t>(x1),
                    static_cast<std::uint32_t>(y0), static_cast<std::uint32_t>(y1));
  });
}

}  // namespace core::state::tool
