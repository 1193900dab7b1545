/*
 * Samples the colour already lying under a brush dab and blends it into the dab's paint colours,
 * target by target. The mixing step checks the settings, has the picking step average canvas
 * texels on a fixed grid over the dab's screen rectangle, then reads the current paint colours
 * from the domains. The picked, paint and dab colours are matched by target index alone, so all
 * must follow the order of the target domains.
 */
#include "core/state/tool/modules/wet_paint.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/state/tool/paint_color_list.hpp"
#include "mathlib/camera/camera.hpp"
#include "mathlib/color/color_mean.hpp"

namespace core::state::tool {
namespace {

// Six sample positions over [lo, hi): the floors of the centres of six
// equal parts, clamped into the range.
std::array<std::int64_t, 6> grid_positions(std::int64_t lo, std::int64_t hi) {
  std::array<std::int64_t, 6> out{};
  const double q = static_cast<double>(hi - lo) / 6.0;
  for (int i = 0; i < 6; ++i) {
    // A range narrower than six pixels repeats positions: lo = 0, hi = 3 gives 0, 0, 1, 1, 2, 2,
    // while lo = 10, hi = 22 gives 11, 13, 15, 17, 19, 21.
    const auto v = static_cast<std::int64_t>(std::floor(static_cast<double>(lo) + q * (i + 0.5)));
    // The clamp needs lo < hi, which the caller ensures by returning early on an empty rectangle.
    out[static_cast<std::size_t>(i)] = std::clamp(v, lo, hi - 1);
  }
  return out;
}

}  // namespace

std::vector<Color> pick_wet_colors(const DabSample& dab, std::span<const ToolBlitSlot> views,
                                   mathlib::IVec2 viewport_size, std::span<const std::uint64_t> target_domains) {
  std::vector<Color> picked(target_domains.size());
  if (dab.view_index >= views.size()) return picked;
  const ToolBlitSlot& view = views[dab.view_index];
  const mathlib::camera::PixelRect r = mathlib::camera::sphere_pixel_rect_with_matrix(
      view.projection * view.view, {view.resolution.x, view.resolution.y}, dab.position, dab.radius);
  const std::int64_t w = viewport_size.x, h = viewport_size.y;
  if (w < 1 || h < 1) return picked;
  // Widened to 64 bits before the addition, so the far edge of a huge projected rectangle cannot
  // overflow.
  const std::int64_t x0 = std::max<std::int64_t>(r.x, 0), x1 = std::min<std::int64_t>(std::int64_t{r.x} + r.width, w);
  const std::int64_t y0 = std::max<std::int64_t>(r.y, 0), y1 = std::min<std::int64_t>(std::int64_t{r.y} + r.height, h);
  if (x0 >= x1 || y0 >= y1) return picked;

  const auto columns = grid_positions(x0, x1), rows = grid_positions(y0, y1);
  const auto& canvases = view.domain_canvases.canvases;
  for (std::size_t k = 0; k < picked.size(); ++k) {
    if (target_domains[k] >= canvases.size()) continue;
    const model::layer::CanvasStorage& canvas = canvases[static_cast<std::size_t>(target_domains[k])];
    const std::optional<Color> mean = mathlib::color::weighted_mean([&](const auto& add) {
      for (std::int64_t row : rows)
        for (std::int64_t column : columns) {
          const ToolBlitPixel* pixel = view.pixel_at(column, row);
          // Background cells are left out rather than added as transparent, so a dab hanging over
          // a silhouette keeps the full strength of the surface colour.
          if (pixel && pixel->has_triangle())
            add(canvas.get_pixel(static_cast<std::uint64_t>(column), static_cast<std::uint64_t>(row)), 1.0f);
        }
    });
    if (mean) picked[k] = *mean;
  }
  return picked;
}

void pick_up_wet_paint(DabSample& dab, const WetPaint& settings, std::span<const ToolBlitSlot> views,
                       mathlib::IVec2 viewport_size, std::span<const std::uint64_t> target_domains,
                       const model::DomainContainer& domains) {
  const float m = settings.mix.get();
  if (!settings.enabled.get() || m == 0.0f || dab.view_index >= views.size()) return;
  const std::vector<Color> picked = pick_wet_colors(dab, views, viewport_size, target_domains);
  const std::vector<Color> paint = paint_color_list(target_domains, domains);
  const std::size_t n = std::min(target_domains.size(), dab.colors.size());
  for (std::size_t k = 0; k < n; ++k) {
    const Color p = picked[k], c = paint[k];
    // With m = 0.5, an opaque red pick and opaque blue paint, a is 0.5 and the dab colour becomes
    // (0.5, 0, 0.5, 1). A target without samples has p all zero, which leaves its plain paint
    // colour.
    const float a = m * p.a;
    dab.colors[k] = {m * p.r + (1.0f - a) * c.r, m * p.g + (1.0f - a) * c.g, m * p.b + (1.0f - a) * c.b,
                     std::clamp(a + (1.0f - a) * c.a, 0.0f, 1.0f)};
  }
}

}  // namespace core::state::tool
