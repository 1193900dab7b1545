#include "core/state/tool/filter_passes.hpp"

#include <algorithm>
#include <cmath>

#include "core/model/mesh_surface.hpp"
#include "core/model/texture_set.hpp"
#include "core/state/tool/brush_dab.hpp"
#include "core/state/tool/modules/influence.hpp"
#include "core/state/tool/modules/paint_kernel.hpp"
#include "core/state/tool/paint_context.hpp"
#include "core/state/tool/surface_view.hpp"
#include "core/state/tool/target_filter.hpp"
#include "core/state/tool/tile_jobs.hpp"
#include "core/state/tool/tool_context.hpp"
#include "core/state/tool/tool_state.hpp"

namespace core::state::tool {
namespace {

using model::layer::Color;

struct Hsv {
  float h = 0, s = 0, v = 0;
};

Hsv to_hsv(float r, float g, float b) {
  const float v = std::max({r, g, b});
  const float delta = v - std::min({r, g, b});
  Hsv out;
  out.v = v;
  out.s = v == 0.0f ? 0.0f : delta / v;
  if (delta == 0.0f) return out;
  if (r == v) {
    float x = std::fmod((g - b) / delta, 6.0f);
    if (x < 0.0f) x += 6.0f;
    out.h = x / 6.0f;
  } else if (g == v) {
    out.h = ((b - r) / delta + 2.0f) / 6.0f;
  } else {
    out.h = ((r - g) / delta + 4.0f) / 6.0f;
  }
  return out;
}

void from_hsv(Hsv c, float& r, float& g, float& b) {
  const float chroma = c.v * c.s;
  const float h6 = c.h * 6.0f;
  const int sector = std::min(static_cast<int>(std::clamp(h6, 0.0f, 6.0f)), 5);
  const float x = chroma * (1.0f - std::abs(std::fmod(h6, 2.0f) - 1.0f));
  const float m = c.v - chroma;
  static constexpr int kOrder[6][3] = {{0, 1, 2}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}, {1, 2, 0}, {0, 2, 1}};
  const float parts[3] = {chroma, x, 0.0f};
  r = parts[kOrder[sector][0]] + m;
  g = parts[kOrder[sector][1]] + m;
  b = parts[kOrder[sector][2]] + m;
}

// The filter's inputs shared by every pixel or texel of one pass.
struct FilterPass {
  const SurfaceInfluenceProvider& influence;
  const PaintContext& context;
  const SurfaceView& surface;
  FilterMode mode;
  float strength;
  float flow;
};

float flow_of(const ToolContext& context) {
  const BrushDab dab = whole_surface_dab(*context.paint, *context.paint_surface, *context.domains,
                                         target_domains(context.targets), 0);
  return dab.flow;
}

bool can_run(const ToolContext& context) {
  return context.paint && context.paint_surface && context.domains;
}

}  // namespace

FilterMode filter_mode_of(std::uint8_t value) {
  return value > static_cast<std::uint8_t>(FilterMode::Value) ? FilterMode::Red : static_cast<FilterMode>(value);
}

std::string_view filter_mode_label_key(FilterMode mode) {
  switch (mode) {
    case FilterMode::Red: return "export.selector.channel.red";
    case FilterMode::Green: return "export.selector.channel.green";
    case FilterMode::Blue: return "export.selector.channel.blue";
    case FilterMode::Hue: return "inspector.tool.modules.jitter.hue";
    case FilterMode::Saturation: return "inspector.tool.modules.jitter.saturation";
    case FilterMode::Value: return "inspector.tool.modules.jitter.value";
  }
  return "export.selector.channel.red";
}

Color filter_color(Color c, FilterMode mode, float amount, float flow) {
  const float k = amount * flow;
  auto shift = [&](float channel) { return std::clamp(channel + k * c.a, 0.0f, c.a); };
  switch (mode) {
    case FilterMode::Red: return {shift(c.r), c.g, c.b, c.a};
    case FilterMode::Green: return {c.r, shift(c.g), c.b, c.a};
    case FilterMode::Blue: return {c.r, c.g, shift(c.b), c.a};
    case FilterMode::Hue:
    case FilterMode::Saturation:
    case FilterMode::Value: break;
  }
  if (!(c.a > 0.0f)) return {0, 0, 0, 0};
  const float inv = c.a > 1e-4f ? 1.0f / c.a : 0.0f;
  Hsv hsv = to_hsv(c.r * inv, c.g * inv, c.b * inv);
  if (mode == FilterMode::Hue) {
    hsv.h = hsv.h + k;
    hsv.h -= std::floor(hsv.h);
    if (hsv.h >= 1.0f) hsv.h = 0.0f;
  } else if (mode == FilterMode::Saturation) {
    hsv.s += k;
  } else {
    hsv.v += k;
  }
  hsv.s = std::clamp(hsv.s, 0.0f, 1.0f);
  hsv.v = std::clamp(hsv.v, 0.0f, 1.0f);
  float r = 0, g = 0, b = 0;
  from_hsv(hsv, r, g, b);
  const float a = std::min(c.a, 1.0f);
  return {r * a, g * a, b * a, a};
}

float filter_strength(std::optional<float> start_x, std::optional<float> current_x, std::int32_t viewport_width) {
  // A viewport without width (between a resize and the next frame) would
  // divide by zero and filter every colour to NaN.
  if (!start_x || !current_x || viewport_width <= 0) return 0.0f;
  const float s = (*current_x - *start_x) / static_cast<float>(viewport_width) * 4.0f;
  return std::isnan(s) ? 0.0f : std::clamp(s, -1.0f, 1.0f);
}

std::vector<std::uint32_t> collect_target_triangles(const SurfaceInfluenceProvider& influence,
                                                    const PaintContext& context, const SurfaceView& surface) {
  std::vector<std::uint32_t> out;
  for (std::size_t k = 0; k < surface.triangle_count(); ++k)
    if (ToolTargetFilter::accepts_triangle(influence, context, surface, surface.source_faces[k]))
      out.push_back(static_cast<std::uint32_t>(k));
  return out;
}

void filter_preview(const FilterTool& tool, const ToolContext& context) {
  if (context.texture_set && context.texture_set->display_mode == model::TextureSetDisplayMode::GpuForward) return;
  if (!can_run(context)) return;
  const SurfaceView surface = SurfaceView::of(*context.paint_surface);
  const FilterPass pass{tool.influence, *context.paint, surface, filter_mode_of(*tool.mode),
                        filter_strength(tool.drag_start_x, tool.current_x, context.query.size.x), flow_of(context)};
  const std::span<const ToolTarget> targets = context.targets;
  for_each_view_pixel(context.query, std::nullopt, [&](std::uint32_t column, std::uint32_t row) {
    if (context.query.views.empty() || targets.empty()) return;
    ToolBlitSlot& view = context.query.views[0];
    const ToolBlitPixel* pixel = view.pixel_at(column, row);
    if (!pixel || !pixel->has_triangle()) return;
    if (!ToolTargetFilter::accepts_triangle(pass.influence, pass.context, surface, pixel->triangle)) return;
    const TexelSample sample = pixel_sample(*pixel, column, row);
    const float wi = Influence::weight_at(pass.influence, pass.context, surface, 0, sample);
    if (!(wi > 0.0f)) return;
    auto& canvases = view.domain_canvases.canvases;
    for (const ToolTarget& target : targets) {
      if (target.domain >= canvases.size()) continue;
      model::layer::CanvasStorage& canvas = canvases[static_cast<std::size_t>(target.domain)];
      canvas.set_pixel(column, row,
                       filter_color(canvas.get_pixel(column, row), pass.mode, pass.strength * wi, pass.flow));
    }
  });
}

void filter_commit(const FilterTool& tool, const ToolContext& context, float strength,
                   std::span<const std::uint32_t> triangles) {
  if (!can_run(context) || context.targets.empty()) return;
  const SurfaceView surface = SurfaceView::of(*context.paint_surface);
  const FilterPass pass{tool.influence, *context.paint, surface, filter_mode_of(*tool.mode), strength,
                        flow_of(context)};
  const std::span<const ToolTarget> targets = context.targets;
  for_each_triangle_texel(triangles, surface, context.layer_resolution,
                          [&](std::uint16_t column, std::uint16_t row, const TexelSample& sample) {
                            const float wi = Influence::weight_at(pass.influence, pass.context, surface, 0, sample);
                            if (!(wi > 0.0f)) return;
                            for (const ToolTarget& target : targets) {
                              model::layer::CanvasStorage& canvas = *target.canvas;
                              canvas.set_pixel(column, row,
                                               filter_color(canvas.get_pixel(column, row), pass.mode,
                                                            pass.strength * wi, pass.flow));
                            }
                          });
}

}  // namespace core::state::tool
