/*
 * Shifts colours that are already painted, either on the preview canvases of the first view or on
 * the layer canvases. Both passes go through filter_color, with the strength scaled by the
 * influence at the pixel or texel and the flow taken from a whole-surface dab. The preview works
 * out its strength from the tool's drag positions, while the commit is handed a strength and a
 * triangle list. Each pass reads the colour it then overwrites, so running it again on the same
 * canvases adds a second shift to the first.
 */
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
#include "mathlib/color/hsv.hpp"

namespace core::state::tool {
namespace {

using model::layer::Color;

// The filter's inputs shared by every pixel or texel of one pass.
struct FilterPass {
  // The references point at the caller's locals and context, so a pass object must not outlive the
  // function that builds it.
  const SurfaceInfluenceProvider& influence;
  const PaintContext& context;
  const SurfaceView& surface;
  FilterMode mode;
  float strength;
  float flow;
};

// Dereferences the paint context, paint surface and domains unchecked, so can_run must have
// returned true first. The whole dab is built for copy 0 just to read its flow.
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
  // The range check comes before the cast, so the result is one of the named modes and the
  // switches on it have a matching case.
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
  // Scaling the shift by alpha keeps it even in premultiplied form: with alpha 0.5 and k 0.5, a
  // channel of 0.2 becomes 0.2 + 0.25 = 0.45. The upper limit is alpha because a premultiplied
  // channel above it would stand for a straight value over 1.
  auto shift = [&](float channel) { return std::clamp(channel + k * c.a, 0.0f, c.a); };
  switch (mode) {
    case FilterMode::Red: return {shift(c.r), c.g, c.b, c.a};
    case FilterMode::Green: return {c.r, shift(c.g), c.b, c.a};
    case FilterMode::Blue: return {c.r, c.g, shift(c.b), c.a};
    case FilterMode::Hue:
    case FilterMode::Saturation:
    case FilterMode::Value: break;
  }
  // Covers zero, negative and NaN alpha, none of which gives a usable straight colour. The channel
  // modes have returned by now and do not pass this test.
  if (!(c.a > 0.0f)) return {0, 0, 0, 0};
  mathlib::Vec3 hsv = mathlib::color::rgb_to_hsv(c.straight_rgb());
  if (mode == FilterMode::Hue) {
    hsv.x += k;
    // Subtracting the floor wraps in both directions: 0.9 + 0.3 = 1.2 becomes 0.2, and 0.1 - 0.3 =
    // -0.2 becomes 0.8.
    hsv.x -= std::floor(hsv.x);
    // A tiny negative hue such as -1e-9 rounds to exactly 1 once 1 is added, so it is folded back
    // to 0 to keep the range half open.
    if (hsv.x >= 1.0f) hsv.x = 0.0f;
  } else if (mode == FilterMode::Saturation) {
    hsv.y += k;
  } else {
    hsv.z += k;
  }
  hsv.y = std::clamp(hsv.y, 0.0f, 1.0f);
  hsv.z = std::clamp(hsv.z, 0.0f, 1.0f);
  const mathlib::Vec3 rgb = mathlib::color::hsv_to_rgb(hsv);
  const float a = std::min(c.a, 1.0f);
  return {rgb.x * a, rgb.y * a, rgb.z * a, a};
}

float filter_strength(std::optional<float> start_x, std::optional<float> current_x, std::int32_t viewport_width) {
  // A viewport without width (between a resize and the next frame) would
  // divide by zero and filter every colour to NaN.
  if (!start_x || !current_x || viewport_width <= 0) return 0.0f;
  // A drag from 100 to 300 in a viewport 1600 wide gives 200 / 1600 x 4 = 0.5. Dragging left gives
  // a negative strength, which shifts the other way.
  const float s = (*current_x - *start_x) / static_cast<float>(viewport_width) * 4.0f;
  // std::clamp passes a NaN through, so it is tested for separately.
  return std::isnan(s) ? 0.0f : std::clamp(s, -1.0f, 1.0f);
}

std::vector<std::uint32_t> collect_target_triangles(const SurfaceInfluenceProvider& influence,
                                                    const PaintContext& context, const SurfaceView& surface) {
  std::vector<std::uint32_t> out;
  // The index pushed is the paint triangle's, while the filter is asked about its source face, so
  // several paint triangles can share one answer.
  for (std::size_t k = 0; k < surface.triangle_count(); ++k)
    if (ToolTargetFilter::accepts_triangle(influence, context, surface, surface.source_faces[k]))
      out.push_back(static_cast<std::uint32_t>(k));
  return out;
}

void filter_preview(const FilterTool& tool, const ToolContext& context) {
  if (context.texture_set && context.texture_set->display_mode == model::TextureSetDisplayMode::GpuForward) return;
  // Must stay ahead of the FilterPass below, whose initialisers dereference these pointers.
  if (!can_run(context)) return;
  const SurfaceView surface = SurfaceView::of(*context.paint_surface);
  const FilterPass pass{tool.influence, *context.paint, surface, filter_mode_of(*tool.mode),
                        filter_strength(tool.drag_start_x, tool.current_x, context.query.size.x), flow_of(context)};
  const std::span<const ToolTarget> targets = context.targets;
  for_each_view_pixel(context.query, std::nullopt, [&](std::uint32_t column, std::uint32_t row) {
    // Guards the access to view 0 on the next line.
    if (context.query.views.empty() || targets.empty()) return false;
    ToolBlitSlot& view = context.query.views[0];
    const ToolBlitPixel* pixel = view.pixel_at(column, row);
    if (!pixel || !pixel->has_triangle()) return false;
    if (!ToolTargetFilter::accepts_triangle(pass.influence, pass.context, surface, pixel->triangle)) return false;
    const TexelSample sample = pixel_sample(*pixel, column, row);
    const float wi = Influence::weight_at(pass.influence, pass.context, surface, 0, sample);
    if (!(wi > 0.0f)) return false;
    auto& canvases = view.domain_canvases.canvases;
    bool drew = false;
    for (const ToolTarget& target : targets) {
      // A target whose domain has no preview canvas is skipped, and the others are still drawn.
      if (target.domain >= canvases.size()) continue;
      model::layer::CanvasStorage& canvas = canvases[static_cast<std::size_t>(target.domain)];
      canvas.set_pixel(column, row,
                       filter_color(canvas.get_pixel(column, row), pass.mode, pass.strength * wi, pass.flow));
      drew = true;
    }
    return drew;
  });
}

// The triangles are taken as given, without the target filter that the preview applies per pixel,
// so the list should come from collect_target_triangles for both to cover the same area.
bool filter_commit(const FilterTool& tool, const ToolContext& context, float strength,
                   std::span<const std::uint32_t> triangles) {
  if (!can_run(context) || context.targets.empty()) return false;
  const SurfaceView surface = SurfaceView::of(*context.paint_surface);
  const FilterPass pass{tool.influence, *context.paint, surface, filter_mode_of(*tool.mode), strength,
                        flow_of(context)};
  const std::span<const ToolTarget> targets = context.targets;
  TexelChanges changes;
  for_each_triangle_texel(triangles, surface, context.layer_resolution,
                          [&](std::uint16_t column, std::uint16_t row, const TexelSample& sample) {
                            const float wi = Influence::weight_at(pass.influence, pass.context, surface, 0, sample);
                            if (!(wi > 0.0f)) return false;
                            for (const ToolTarget& target : targets) {
                              model::layer::CanvasStorage& canvas = *target.canvas;
                              const Color old = canvas.get_pixel(column, row);
                              const Color filtered = filter_color(old, pass.mode, pass.strength * wi, pass.flow);
                              // Skipping equal colours keeps a drag of strength 0, or a channel
                              // already at its limit, from being reported as a change.
                              if (filtered == old) continue;
                              canvas.set_pixel(column, row, filtered);
                              changes.mark();
                            }
                            return true;
                          });
  return changes.any();
}

}  // namespace core::state::tool
