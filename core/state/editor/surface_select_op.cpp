/*
 * Makes a surface the active one and starts its highlight. Picking only turns a panel and a pixel
 * into a surface index and hands it to the by-index path, so both ways give the same history step,
 * flash and redraw. The step is opened before the model is written and pushed after the last
 * change.
 */
#include "core/state/editor/surface_select_op.hpp"

#include "core/model/surface/pick.hpp"
#include "core/model/surface/runtime.hpp"
#include "core/state/editor/operation.hpp"

namespace core::state::editor {

namespace {

// The selection flash: premultiplied RGBA8 (20, 100, 200, 200), red lowest,
// and how strong it starts; the per-frame update fades it to zero.
constexpr std::uint32_t kFlashColor = 20u | 100u << 8 | 200u << 16 | 200u << 24;
constexpr float kFlashStrength = 0.6f;

}  // namespace

void select_surface(EditorContext& ctx, Index surface) {
  auto& container = ctx.model.surfaces;
  // Checked before the step is opened, so an index out of range leaves no snapshot to drop.
  if (surface >= container.surfaces.size()) return;
  auto step = begin_scene_step(ctx, "history.surface.select");
  container.active_surface_idx = static_cast<std::size_t>(surface);
  auto& runtime = core::model::surface::surface_runtime(container.surfaces[surface]);
  runtime.highlight_color = kFlashColor;
  runtime.highlight_strength = kFlashStrength;
  // Must follow the new active index: the plane is rebuilt from that surface's texture set and
  // would otherwise stay on the previous one's.
  rebuild_uv_plane_surface(ctx.editor.uv_plane_cache, container.uv_plane,
                           container.surfaces[surface].texture_set_idx, ctx.model.texture_sets);
  mark_viewports_for_redraw(ctx);
  ctx.host.refresh_viewports(true);
  std::move(step).push(ctx);
}

void pick_surface(EditorContext& ctx, Index panel, mathlib::Vec2 position) {
  const auto view = ctx.host.viewport_ray_camera(static_cast<std::size_t>(panel));
  if (!view) return;
  const mathlib::camera::Viewport viewport{view->render_size.x, view->render_size.y};
  const auto picked = core::model::surface::pick_surface(ctx.model, view->camera.ray_origin(position, viewport),
                                                         view->camera.ray_direction(position, viewport));
  if (picked) select_surface(ctx, *picked);
}

}  // namespace core::state::editor
