/*
 * Finds the mirror plane near the pointer and draws the symmetry gizmo. The gizmo comes from the
 * running stroke or else from the tool's options; the pick records around the pointer yield an
 * axis, which is left in the target surface's runtime state. Drawing then needs a borrow of the
 * viewport's overlay lists: axis lines go into the scene list when not hovering, otherwise the
 * gizmo receives both lists.
 */
#include "core/state/viewport/symmetry_cursor.hpp"

#include <array>
#include <cmath>
#include <variant>

#include "core/model/surface/runtime.hpp"
#include "core/model/texel_lookup.hpp"
#include "core/state/tool/symmetry.hpp"
#include "core/state/viewport/cursors.hpp"
#include "core/state/viewport/viewport.hpp"
#include "draw/shape_canvas_shapes.hpp"
#include "gizmo/gizmo/transform.hpp"
#include "mathlib/camera/camera.hpp"

namespace core::state::viewport {
namespace {

using gizmo::gizmo::GizmoHandle;
using gizmo::gizmo::GizmoView;
using gizmo::gizmo::TransformGizmo;
using mathlib::Mat4;
using mathlib::Vec3;

constexpr std::uint8_t kNoAxis = 4;

// The mirror axis whose plane lies near the pointer: the texel lookup over
// the 2 x 2 pick records at and right of / below the pointer's pixel.
std::uint8_t axis_near_pointer(const CursorContext& context) {
  const mathlib::Vec2 p = context.position;
  // NaN has to be caught here, since it would pass every comparison of the range check below and
  // reach the integer casts.
  if (context.viewport.tool_blit_slots.empty() || !std::isfinite(p.x) || !std::isfinite(p.y)) return kNoAxis;
  const tool::ToolBlitSlot& view = context.viewport.tool_blit_slots[0];
  const float fx = std::floor(p.x), fy = std::floor(p.y);
  if (fx < 0.0f || fy < 0.0f || fx >= 2147483647.0f || fy >= 2147483647.0f) return kNoAxis;
  std::array<model::TexelCell, 4> cells{};
  for (int dy = 0; dy < 2; ++dy) {
    for (int dx = 0; dx < 2; ++dx) {
      const tool::ToolBlitPixel* record =
          view.pixel_at(static_cast<std::int64_t>(fx) + dx, static_cast<std::int64_t>(fy) + dy);
      // A missing record or one without a triangle leaves its cell value-initialized, so the other
      // cells keep their places in the grid.
      if (record == nullptr || !record->has_triangle()) continue;
      cells[static_cast<std::size_t>(dy * 2 + dx)] = {record->barycentric.x, record->barycentric.y, record->triangle};
    }
  }
  const model::TexelLookupGrid grid{2, cells};
  // The last two arguments are the pointer's place inside its pixel: p = (10.25, 7.75) reads
  // columns 10 and 11 of rows 7 and 8, and passes 0.25 and 0.75.
  const auto axis = model::texel_near_mirror_plane(&grid, context.target_surface.source_mesh,
                                                    context.target_surface.symmetry, p.x - fx, p.y - fy);
  return axis.value_or(kNoAxis);
}

}  // namespace

void draw_symmetry_cursor(const CursorTool& tool, CursorContext& context) {
  // A stroke draws its own copy of the gizmo with the dragged handle; a
  // hovered tool its options' gizmo, nothing dragged.
  if (const auto* stroke = tool.stroke != nullptr ? std::get_if<tool::SymmetryTool>(tool.stroke) : nullptr) {
    // A stroke of another tool type makes get_if give null and falls through to the options.
    draw_symmetry_gizmo(stroke->gizmo, stroke->pressed, context);
  } else if (tool.state != nullptr) {
    if (const auto* options = tool.state->options.get_if<tool::SymmetryOptions>())
      draw_symmetry_gizmo(options->gizmo, std::nullopt, context);
  }
}

void draw_symmetry_gizmo(const TransformGizmo& gizmo, std::optional<GizmoHandle> dragged, CursorContext& context) {
  // 1. The mirror plane under the pointer, before the cell is asked for.
  model::surface::surface_runtime(context.target_surface).hovered_symmetry_axis =
      dragged ? kNoAxis : axis_near_pointer(context);

  // 2.
  auto lists = context.viewport.overlay_lists.try_borrow_mut();
  if (!lists) return;
  // Both references reach into the borrowed cell, so `lists` must stay alive until the last draw.
  draw::ShapeDrawList& scene = (*lists)->scene;
  draw::ShapeDrawList& screen = (*lists)->viewport;

  const Viewport& viewport = context.viewport;
  const Mat4& frame = context.target_surface.symmetry.local_space;
  const Vec3 origin = frame.cols[3].xyz();
  // Render pixels per logical unit, 800 over 400 giving 2; a logical width of zero falls back to 1
  // instead of dividing.
  const float ratio = viewport.logical_size.x > 0
                          ? static_cast<float>(viewport.render_size.x) / static_cast<float>(viewport.logical_size.x)
                          : 1.0f;

  // 3. While dragging: the frame's axes alone.
  if (!context.hovering) {
    const mathlib::camera::Viewport size{viewport.render_size.x, viewport.render_size.y};
    const float per_pixel = mathlib::camera::world_units_per_pixel(viewport.render_camera, origin, size);
    // Converts pixels to world units at the origin: first_distance 100, ratio 2 and per_pixel 0.01
    // give a length of 1.
    const float length = gizmo.arrows[0].first_distance * 0.5f * ratio * per_pixel;
    for (std::uint32_t i = 0; i < 3; ++i) {
      // The columns are not normalized, so a scaled frame stretches its lines. The points already
      // include the frame, hence the identity matrix below.
      const Vec3 points[2] = {origin, origin + frame.cols[i].xyz() * length};
      scene.push_segments_3d({points, Mat4::identity(), 2, 0, -1.0f, gizmo.arrows[i].color});
    }
    return;
  }

  // 4. The handles, the hovered one alone lit.
  const GizmoView view{viewport.render_camera, true, context.position, viewport.render_size, ratio, 1.0f};
  gizmo.draw(view, scene, screen, frame, dragged);
}

}  // namespace core::state::viewport
