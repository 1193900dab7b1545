#include "core/state/viewport/framing.hpp"

#include "camera/depth_range.hpp"
#include "core/model/model.hpp"
#include "core/state/viewport/camera_scene.hpp"
#include "core/state/viewport/viewport.hpp"

namespace core::state::viewport {

void frame_panel_cameras(model::Model& model, std::vector<Viewport>& viewports,
                         std::span<const std::optional<mathlib::data::bvh::Aabb>> boxes) {
  auto& panels = model.layout.panels;
  const std::size_t n = std::min(panels.size(), viewports.size());
  for (std::size_t i = 0; i < n; ++i) {
    PanelCameraScene scene(panels[i], viewports[i], model);
    if (i < boxes.size() && boxes[i]) panel_runtime(panels[i]).controller.frame_bounds(scene, boxes[i]->min, boxes[i]->max);
    camera::camera_scene_depth_range(scene);
    copy_render_camera(panels[i], viewports[i]);
  }
}

void frame_panel_content(model::Model& model, std::vector<Viewport>& viewports, std::size_t panel,
                         const std::optional<mathlib::data::bvh::Aabb>& bounds, bool modal_active) {
  if (modal_active) return;
  std::vector<std::optional<mathlib::data::bvh::Aabb>> boxes(panel + 1);
  boxes[panel] = bounds;
  frame_panel_cameras(model, viewports, boxes);
}

void invalidate_viewport_displays(std::vector<Viewport>& viewports, std::span<model::TextureSet> texture_sets) {
  for (Viewport& viewport : viewports) {
    viewport.tool_preview = false;
    auto refresh = viewport.gbuffer_refresh.borrow_mut();
    if (*refresh) add_refresh_rect((*refresh)->recompute, {0, 0, viewport.render_size.x, viewport.render_size.y});
  }
  for (model::TextureSet& set : texture_sets) set.material.reset();
}

}  // namespace core::state::viewport
