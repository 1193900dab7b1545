/*
 * Points panel cameras at boxes and keeps each viewport's render camera in step with its panel's
 * camera. The entry for first-shown content picks the panels that need framing and passes them one
 * at a time to the single-panel entry, which wraps the box in a list for the common loop. Panels
 * and viewports are paired by index, and a surplus on either side is ignored. A separate function
 * marks what the viewports show as stale.
 */
#include "core/state/viewport/framing.hpp"

#include <algorithm>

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
    // Runs for panels without a box too, and before the copy below, so the render camera receives
    // the tightened planes.
    camera::camera_scene_depth_range(scene);
    copy_render_camera(panels[i], viewports[i]);
  }
}

void frame_panel_content(model::Model& model, std::vector<Viewport>& viewports, std::size_t panel,
                         const std::optional<mathlib::data::bvh::Aabb>& bounds, bool modal_active) {
  if (modal_active) return;
  // For panel 2 the list is {none, none, bounds}. It can end there because the loop treats indices
  // past the end as having no box; the other panels still get their depth range and camera copy.
  std::vector<std::optional<mathlib::data::bvh::Aabb>> boxes(panel + 1);
  boxes[panel] = bounds;
  frame_panel_cameras(model, viewports, boxes);
}

void frame_first_shown_contents(model::Model& model, std::vector<Viewport>& viewports, const ContentBounds& bounds,
                                bool modal_active) {
  if (modal_active) return;
  auto& panels = model.layout.panels;
  const std::size_t n = std::min(panels.size(), viewports.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (viewports[i].logical_size.x <= 0 || viewports[i].logical_size.y <= 0) continue;
    auto& framed = panel_runtime(panels[i]).framed;
    const auto content = panels[i].content;
    if (std::find(framed.begin(), framed.end(), content) != framed.end()) continue;
    // Noted before the bounds are asked for, so a kind with nothing to frame also counts as shown
    // and is not tried again here.
    framed.push_back(content);
    frame_panel_content(model, viewports, i, bounds ? bounds(i) : std::nullopt, false);
  }
}

void invalidate_viewport_displays(std::vector<Viewport>& viewports, std::span<model::TextureSet> texture_sets) {
  for (Viewport& viewport : viewports) {
    viewport.tool_preview = false;
    auto refresh = viewport.gbuffer_refresh.borrow_mut();
    // An 800 x 600 viewport queues {0, 0, 800, 600}. One without refresh data has no CPU texels to
    // compute and is passed over.
    if (*refresh) add_refresh_rect((*refresh)->recompute, {0, 0, viewport.render_size.x, viewport.render_size.y});
  }
  for (model::TextureSet& set : texture_sets) set.material.reset();
}

}  // namespace core::state::viewport
