/*
 * Turns pointer samples into spaced, mirrored dabs, mixes picked colours into texels and finds the
 * screen rectangles that dabs cover. The stabilizer and spacing state live in the caller's stroke,
 * so samples must arrive in stroke order.
 */
#include "core/state/tool/smooth_smudge_stroke.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/model/mesh_surface.hpp"
#include "core/state/tool/modules/paint_kernel.hpp"
#include "core/state/tool/paint_context.hpp"
#include "core/state/tool/tool_context.hpp"
#include "mathlib/camera/camera.hpp"
#include "mathlib/utils/finite.hpp"

namespace core::state::tool {

std::vector<std::vector<DabSample>> screen_brush_dabs(ScreenBrushStroke& stroke, const ToolContext& context,
                                                      const PointerSample& sample) {
  if (!context.paint || !context.paint_surface || !context.domains) return {};
  const PointerSample s = stroke.stabilizer.apply(sample);
  std::optional<DabSample> q = SurfaceQuery::sample_texel(s.x, s.y, *context.paint_surface, context.query.views,
                                                          target_domains(context.targets), *context.domains);
  if (q) {
    const float p = std::clamp(s.pressure, 0.0f, 1.0f);
    // An override replaces only the base value; the pressure curve below still scales it, so 8
    // with a curve value of 0.5 gives 4.
    const float radius = stroke.radius_override ? *stroke.radius_override : context.paint->brush_radius_value();
    const float flow = stroke.flow_override ? *stroke.flow_override : context.paint->flow.get();
    q->radius = radius * stroke.radius_curve.evaluate(p);
    q->flow = flow * stroke.flow_curve.evaluate(p);
  }
  std::vector<std::vector<DabSample>> out;
  // update is called even when q is empty, so the query learns that the pointer left the surface.
  for (const DabSample& dab : stroke.query.update(std::move(q)))
    out.push_back(expand_dab_copies(dab, *context.paint_surface, context.query.views.size()));
  return out;
}

model::layer::Color smeared_texel(model::layer::Color picked, model::layer::Color old, float weight,
                                  bool alpha_lock) {
  // A linear mix: picked 0.8 over old 0.4 at weight 0.25 gives 0.2 + 0.3 = 0.5.
  const float keep = 1 - weight;
  const float alpha = std::clamp(picked.a * weight + old.a * keep, 0.0f, 1.0f);
  model::layer::Color n{picked.r * weight + old.r * keep, picked.g * weight + old.g * keep,
                        picked.b * weight + old.b * keep, alpha};
  if (!(std::isfinite(n.r) && std::isfinite(n.g) && std::isfinite(n.b) && std::isfinite(n.a))) [[unlikely]] {
    // A sum past a float's reach: the mix again in double, held.
    constexpr double kLargest = std::numeric_limits<float>::max();
    auto mixed = [&](float p, float o) {
      // Holding the double within a float's range comes before the cast, which would otherwise be
      // out of range.
      return static_cast<float>(mathlib::held_finite(double{p} * weight + double{o} * keep, kLargest));
    };
    n = {mixed(picked.r, old.r), mixed(picked.g, old.g), mixed(picked.b, old.b), mathlib::held_finite(alpha)};
  }
  return alpha_lock ? alpha_locked(n, old.a) : n;
}

std::optional<mathlib::camera::PixelRect> dab_view_rect(const ToolContext& context, const DabSample& dab) {
  if (dab.view_index >= context.query.views.size()) return std::nullopt;
  const ToolBlitSlot& view = context.query.views[dab.view_index];
  return mathlib::camera::sphere_pixel_rect_with_matrix(view.projection * view.view,
                                                        {view.resolution.x, view.resolution.y}, dab.position,
                                                        dab.radius);
}

void mark_dab_dirty(const ToolContext& context, const DabSample& dab) {
  // Without a camera or a dirty region there is nothing to mark, so the call does nothing.
  if (!context.camera || !context.query.dirty) return;
  // Uses the context's camera and the query size, unlike dab_view_rect, which projects through the
  // matrices of the dab's own view.
  const mathlib::camera::PixelRect r =
      context.camera->sphere_pixel_rect({context.query.size.x, context.query.size.y}, dab.position, dab.radius);
  auto dirty = context.query.dirty->borrow_mut();
  if (dirty->has_value()) (*dirty)->add_rect({r.x, r.y, r.width, r.height});
}

}  // namespace core::state::tool
