/*
 * Finds the texel under the pointer and copies its colour, or the mean of a diamond around it,
 * into the primary paint colours of domains. sampler_step looks the texel up once and uses that
 * position for each domain it samples. It then takes one of three paths: the target canvases, the
 * active layer's editable canvases when there are no targets, or the composed layers. Each path
 * averages through diamond_mean and ends in store_color, so last_sample keeps the colour of the
 * last domain stored.
 */
#include "core/state/tool/sampler.hpp"

#include <algorithm>
#include <cstdlib>

#include "core/model/domain.hpp"
#include "core/model/layer/layer.hpp"
#include "core/model/layer/layer_stack.hpp"
#include "core/state/tool/dab_spacing.hpp"
#include "core/state/tool/tool_context.hpp"
#include "mathlib/color/color_mean.hpp"

namespace core::state::tool {
namespace {

using model::layer::CanvasStorage;

// Stores `c` as the primary paint colour of `domain`; the picker's hue and
// shades change only for a colour that is not fully transparent.
void store_color(SamplerTool& tool, const model::Domain& domain, Color c) {
  auto paint = domain.paint_color.borrow_mut();
  // The current value is copied, changed and set back, so a fully transparent colour finds the old
  // hue and shades to keep.
  mathlib::color::PickedColor primary = *paint->primary;
  primary.set_rgba(c);
  paint->primary.set(primary);
  tool.last_sample = c;
}

// The mean of `sample` over the texel centres within Manhattan distance r
// of (column, row) inside the layer; the texel itself when none is.
template <class Sample>
Color diamond_mean(std::int64_t column, std::int64_t row, std::int64_t r, std::int32_t width, std::int32_t height,
                   const Sample& sample) {
  if (r <= 0) return sample(column, row);
  // A diamond over a large layer holds more than 2^24 texels: counted in
  // double.
  const std::optional<Color> mean = mathlib::color::weighted_mean<double>([&](const auto& add) {
    // Only the part of the diamond inside the layer is visited, so a radius
    // far beyond the layer costs no more than the layer.
    for (std::int64_t y = std::max<std::int64_t>(row - r, 0); y <= std::min<std::int64_t>(row + r, height - 1); ++y) {
      // The row's half-width shrinks by one per row away from the centre: r = 2 gives 0, 1, 2, 1,
      // 0, which is 13 texels. The loop keeps y within r of the row, so it is not negative.
      const std::int64_t span = r - std::llabs(y - row);
      const std::int64_t x1 = std::min<std::int64_t>(column + span, width - 1);
      for (std::int64_t x = std::max<std::int64_t>(column - span, 0); x <= x1; ++x) add(sample(x, y), 1.0f);
    }
  });
  // A position inside the layer is part of its own diamond, so the fallback serves one whose
  // diamond misses the layer.
  return mean ? *mean : sample(column, row);
}

}  // namespace

std::optional<TexelPosition> texel_under_pointer(const ViewportQuery& query, float x, float y, std::int32_t width,
                                                 std::int32_t height, std::size_t view) {
  // Sizes below 1 must stop here, since the casts below would turn -1 into 4294967295.
  if (width < 1 || height < 1) return std::nullopt;
  if (view >= query.views.size()) return std::nullopt;
  const ToolBlitPixel* pixel = pick_record_at(query.views[view], x, y);
  if (!pixel || !pixel->has_triangle()) return std::nullopt;
  return TexelPosition{nearest_texel(pixel->uv.x, static_cast<std::uint32_t>(width)),
                       nearest_texel(pixel->uv.y, static_cast<std::uint32_t>(height))};
}

Color average_canvas(const CanvasStorage& canvas, std::uint64_t column, std::uint64_t row, std::int64_t radius,
                     std::int32_t width, std::int32_t height) {
  // Signed coordinates let row - r go below 0 and be clamped; unsigned, 2 - 5 would wrap to a huge
  // row.
  return diamond_mean(static_cast<std::int64_t>(column), static_cast<std::int64_t>(row), radius, width, height,
                      [&](std::int64_t x, std::int64_t y) {
                        return canvas.get_pixel(static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(y));
                      });
}

void sampler_step(SamplerTool& tool, const ToolContext& context, float x, float y) {
  // The layer list is required even when only the active layer is read.
  if (!context.layer || !context.domains || !context.layers) return;
  const std::int32_t w = context.layer_resolution.x, h = context.layer_resolution.y;
  const auto texel = texel_under_pointer(context.query, x, y, w, h, 0);
  if (!texel) return;
  const std::int64_t r = *tool.average_radius;
  const model::DomainContainer& domains = *context.domains;
  const auto& storages = context.layer->domain_storages;

  if (*tool.source != static_cast<std::uint8_t>(SamplerSource::Combined)) {
    if (!context.targets.empty()) {
      for (const ToolTarget& target : context.targets) {
        const model::Domain* domain = domains.domain(static_cast<std::size_t>(target.domain));
        if (!domain || !target.canvas) continue;
        store_color(tool, *domain, average_canvas(*target.canvas, texel->column, texel->row, r, w, h));
      }
      // A non-empty target list is final: even if each entry was skipped, the layer's other
      // canvases are not sampled.
      return;
    }
    // Index i names both a storage and its domain, so the shorter list ends the loop.
    for (std::size_t i = 0; i < storages.size() && i < domains.count(); ++i) {
      const model::Domain* domain = domains.domain(i);
      const CanvasStorage* canvas = storages[i].canvas();
      if (domain->edit_enabled && canvas) store_color(tool, *domain, average_canvas(*canvas, texel->column, texel->row, r, w, h));
    }
    return;
  }

  // The active layer's storages only decide which domains take part; the colour comes from the
  // whole layer list.
  for (std::size_t i = 0; i < storages.size() && i < domains.count(); ++i) {
    const model::Domain* domain = domains.domain(i);
    if (!domain->edit_enabled || !storages[i].canvas()) continue;
    const Color c = diamond_mean(
        static_cast<std::int64_t>(texel->column), static_cast<std::int64_t>(texel->row), r, w, h,
        [&](std::int64_t tx, std::int64_t ty) {
          // The half texel aims at the texel's centre: column 1 of a layer 4 wide gives u = 1.5 /
          // 4 = 0.375.
          return model::layer::CanvasLayer::sample_uv(*context.layers, i, (static_cast<float>(tx) + 0.5f) / static_cast<float>(w),
                                                      (static_cast<float>(ty) + 0.5f) / static_cast<float>(h),
                                                      static_cast<std::int32_t>(tx), static_cast<std::int32_t>(ty));
        });
    store_color(tool, *domain, c);
  }
}

}  // namespace core::state::tool
