/*
 * Turns a drag on the surface into a single dab and draws that dab's copies into the preview.
 * Placement picks the surface point under the pointer and measures it against an anchor that the
 * caller keeps between calls, so the same anchor must be passed throughout a gesture. The preview
 * builds a brush and a pixel rectangle per copy, then hands all copies to each pixel together.
 */
#include "core/state/tool/stamp.hpp"

#include <cmath>

#include "core/model/mesh_surface.hpp"
#include "core/model/texture_set.hpp"
#include "core/state/tool/paint_color_list.hpp"
#include "core/state/tool/paint_context.hpp"
#include "core/state/tool/surface_view.hpp"
#include "core/state/tool/tile_jobs.hpp"
#include "core/state/tool/tool_context.hpp"
#include "mathlib/camera/camera.hpp"

namespace core::state::tool {

std::optional<SurfacePoint> tool_surface_point(const ToolContext& context, float x, float y) {
  if (context.query.views.empty() || !context.paint_surface) return std::nullopt;
  const ToolBlitPixel* pixel = pick_record_at(context.query.views[0], x, y);
  if (!pixel) return std::nullopt;
  return surface_point_at(*pixel, *context.paint_surface);
}

std::optional<DabSample> stamp_place(StampAnchor& anchor, const ToolContext& context, float x, float y) {
  const std::optional<SurfacePoint> point = tool_surface_point(context, x, y);
  if (!point) return std::nullopt;
  // Runs only once a surface point was found, so a gesture that begins off the model is anchored
  // at its first hit. Nothing here clears the anchor; a new gesture needs an empty one.
  if (!anchor.present) {
    anchor.present = true;
    anchor.position = point->position;
    anchor.pointer = mathlib::Vec2{x, y};
    anchor.normal = point->normal;
  }
  if (!anchor.normal || !anchor.pointer) return std::nullopt;
  const mathlib::Vec3 delta = point->position - anchor.position;
  const float distance = mathlib::length(delta);
  DabSample dab;
  // An offset of (0, 3, 4) has length 5, giving direction (0, 0.6, 0.8) and radius 5. The
  // threshold keeps the first placement, whose distance is 0, from dividing by zero.
  if (distance > 1e-6f) dab.direction = delta * (1.0f / distance);
  dab.screen_position = *anchor.pointer;
  if (context.domains) dab.colors = paint_color_list(target_domains(context.targets), *context.domains);
  dab.position = anchor.position;
  dab.normal = *anchor.normal;
  dab.radius = distance;
  dab.flow = 1.0f;
  return dab;
}

std::optional<model::IRect> dab_pixel_rect(const ToolContext& context, const DabSample& dab) {
  if (!context.camera) return std::nullopt;
  const mathlib::camera::PixelRect r = context.camera->sphere_pixel_rect(
      mathlib::camera::Viewport{context.query.size.x, context.query.size.y}, dab.position, dab.radius);
  return model::IRect{r.x, r.y, r.width, r.height};
}

void stamp_preview_dab(const StampPreview& tool, const ToolContext& context, std::span<const DabSample> copies) {
  if (context.texture_set && context.texture_set->display_mode == model::TextureSetDisplayMode::GpuForward) return;
  if (!context.paint || !context.paint_surface) return;
  const SurfaceView surface = SurfaceView::of(*context.paint_surface);
  std::vector<model::IRect> rects;
  // Stays in place: the passes borrow the dabs.
  std::vector<BrushDab> brushes;
  // At most one brush is added per copy, so the vector never grows past this and references to its
  // elements stay valid.
  brushes.reserve(copies.size());
  for (const DabSample& dab : copies) {
    const std::optional<model::IRect> rect = dab_pixel_rect(context, dab);
    if (!rect) return;
    // A copy that yields no brush adds no rectangle either, so the two lists stay in step.
    if (std::optional<BrushDab> brush = BrushDab::from_sample(dab, *context.paint_surface)) {
      brushes.push_back(std::move(*brush));
      rects.push_back(*rect);
    }
  }
  if (brushes.empty()) return;
  std::vector<StampPass> passes;
  for (const BrushDab& brush : brushes)
    passes.push_back({tool.kernel, tool.influence, tool.falloff, *context.paint, brush, surface, context.targets});
  for_each_view_pixel(context.query, rects, [&](std::uint32_t column, std::uint32_t row) {
    return stamp_preview_pixel(passes, context.query, column, row);
  });
}

}  // namespace core::state::tool
