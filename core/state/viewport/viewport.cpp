#include "core/state/viewport/viewport.hpp"

namespace core::state::viewport {

namespace {

// The orthographic camera over a panel's 2D camera.
mathlib::camera::Camera camera_over(const mathlib::camera::Camera2D& c) {
  mathlib::camera::Camera out;
  out.position = {c.position.x, c.position.y, 0.0f};
  out.forward = {0.0f, 0.0f, -1.0f};
  out.up = {c.up.x, c.up.y, 0.0f};
  out.near = 0.0f;
  out.far = 1.0f;
  out.projection = mathlib::camera::Orthographic{c.size};
  return out;
}

mathlib::camera::Camera panel_camera(const model::Panel& panel) {
  switch (panel.content) {
    case model::ViewportSceneContent::Scene3d:
      return panel.camera_3d.camera;
    case model::ViewportSceneContent::Uv2d:
      return camera_over(panel.camera_2d.camera);
    case model::ViewportSceneContent::ReferenceBoard:
      return camera_over(panel.camera_reference_board.camera);
  }
  return panel.camera_3d.camera;
}

}  // namespace

void Viewport::release_gpu_resources() {
  gbuffer.borrow_mut()->reset();
  auto refresh = gbuffer_refresh.borrow_mut();
  if (!*refresh) return;
  const RefreshRect whole{0, 0, render_size.x, render_size.y};
  GBufferRefresh& state = **refresh;
  state.recompute = {whole};
  *state.upload.borrow_mut() = {whole};
  state.recompute_requested = true;
  state.full_refresh = true;
}

mathlib::camera::Camera Viewport::default_render_camera() {
  mathlib::camera::Camera c;
  c.projection = mathlib::camera::Perspective{0.5585053f};
  c.position = {0.0f, 0.0f, 5.0f};
  c.forward = {0.0f, 0.0f, -1.0f};
  c.up = {0.0f, 1.0f, 0.0f};
  c.near = 0.01f;
  c.far = 100.0f;
  return c;
}

std::size_t panel_count(const model::PanelLayout& layout) {
  return layout.distribution == model::PanelDistribution::Split ? 2 : 1;
}

void sync_viewports_with_layout(const model::PanelLayout& layout, std::vector<Viewport>& viewports) {
  const std::size_t n = panel_count(layout);
  if (viewports.size() != n) {
    viewports.clear();
    // Viewports hold cells and GPU handles: made in place, never copied.
    std::vector<Viewport> fresh(n);
    viewports.swap(fresh);
  }
  for (std::size_t i = 0; i < n && i < layout.panels.size(); ++i) viewports[i].render_camera = panel_camera(layout.panels[i]);
}

}  // namespace core::state::viewport
