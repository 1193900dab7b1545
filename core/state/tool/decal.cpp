/*
 * Turns a pointer position into one dab on the surface, whose direction is fixed or follows the
 * pointer by way of the state that successive calls of a gesture share.
 */
#include "core/state/tool/decal.hpp"

#include "core/model/domain.hpp"
#include "core/state/tool/paint_color_list.hpp"
#include "core/state/tool/paint_context.hpp"
#include "core/state/tool/tool_context.hpp"
#include "mathlib/camera/camera.hpp"

namespace core::state::tool {

std::optional<DabSample> decal_place(DecalDirection& state, const ToolContext& context, float x, float y) {
  const std::optional<SurfacePoint> point = tool_surface_point(context, x, y);
  if (!point) return std::nullopt;
  const mathlib::Vec2 p{x, y};
  DabSample dab;
  if (*state.orientation_mode == 0) {
    dab.direction = mathlib::Vec3{0, 1, 0};
  } else {
    // The first call in follow mode only stores the reference point, so the dab has no direction
    // until a later move turns it, unless the state already holds one.
    if (!state.last_pointer) {
      state.last_pointer = p;
    } else if (const mathlib::Vec2 d = p - *state.last_pointer; mathlib::length(d) > 3.0f) {
      // The reference moves on even when no direction can be derived below. A move of (3, 4) has
      // length 5 and passes the threshold.
      state.last_pointer = p;
      if (context.camera) {
        const mathlib::camera::Viewport viewport{context.query.size.x, context.query.size.y};
        // The two points lie one pixel apart along the motion.
        const mathlib::Vec3 a = context.camera->point_at_depth(point->position, p, viewport);
        const mathlib::Vec3 b =
            context.camera->point_at_depth(point->position, p + d * (1.0f / mathlib::length(d)), viewport);
        const float len = mathlib::length(b - a);
        if (len > 1e-6f) state.direction = (b - a) * (1.0f / len);
      }
    }
    dab.direction = state.direction;
  }
  dab.screen_position = p;
  if (context.domains) dab.colors = paint_color_list(target_domains(context.targets), *context.domains);
  dab.position = point->position;
  dab.normal = point->normal;
  dab.radius = context.paint ? context.paint->brush_radius_value() : 0.0f;
  dab.flow = 1.0f;
  return dab;
}

}  // namespace core::state::tool
