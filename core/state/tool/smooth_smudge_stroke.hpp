#pragma once

#include <optional>
#include <vector>

#include "core/model/layer/canvas.hpp"
#include "core/state/tool/brush_dab.hpp"
#include "core/state/tool/brush_kernel.hpp"
#include "core/state/tool/dab_spacing.hpp"
#include "core/state/tool/modules/stabilizer.hpp"
#include "core/state/tool/stroke.hpp"
#include "mathlib/camera/viewport.hpp"

// What the smooth and smudge brushes share: their stroke settings and the
// way a pointer sample becomes dabs (stabilised, placed under the pointer in
// view 0, sized through the pressure curves, spaced along the stroke and
// mirrored per symmetry copy), and the pixels a dab covers. Main thread.
namespace core::state::tool {

struct ToolContext;

/// The stroke settings and state of the smooth and smudge brushes; the
/// settings start as the paint brush's.
struct ScreenBrushStroke {
  PointerStabilizer stabilizer;
  /// Dab spacing, with the stroke's last sample.
  SurfaceQuery query;
  BrushFalloff falloff;
  /// The tip's own radius and flow, when it selects them.
  std::optional<float> radius_override;
  std::optional<float> flow_override;
  PressureCurve radius_curve = PaintBrushStroke{}.radius_curve;
  PressureCurve flow_curve = PaintBrushStroke{}.flow_curve;
};

/// The dabs of pointer sample `sample`, each as its copies, one per
/// symmetry copy with a view (copy 0 first), which the brush paints
/// together: radius from the tip or the global radius of the panel kind,
/// flow from the tip or the global flow, each through its pressure curve at
/// the clamped pressure. None off the surface (which starts a new run) or
/// without paint context, paint surface or domains.
std::vector<std::vector<DabSample>> screen_brush_dabs(ScreenBrushStroke& stroke, const ToolContext& context,
                                                      const PointerSample& sample);

/// The pixels of view `copy` that the sphere of `dab` covers, through the
/// view's own matrices; none past the views.
std::optional<mathlib::camera::PixelRect> dab_view_rect(const ToolContext& context, const DabSample& dab);

/// The colour a smooth or smudge dab leaves at a texel: `picked` (what it
/// picked on the screen) times `weight` plus `old` times 1 - `weight`, the
/// alpha clamped to [0, 1]; under `alpha_lock` that colour put at `old`'s
/// alpha (`alpha_locked`: no colour where the mix has no alpha). Finite
/// from finite colours: a channel whose exact value passes a float's range
/// is the largest float of its sign (`held_finite`), and a colour over an
/// alpha so small that dividing by it is not finite is put at `old`'s alpha
/// as it is held (`divided_by_alpha`). Pure; any thread.
model::layer::Color smeared_texel(model::layer::Color picked, model::layer::Color old, float weight,
                                  bool alpha_lock);

/// Adds the pixels the sphere of `dab` covers through the context's camera
/// to the viewport's dirty rectangles (when it keeps them and has a camera).
void mark_dab_dirty(const ToolContext& context, const DabSample& dab);

}  // namespace core::state::tool
