/*
 * Keeps viewports in step with their panels and decides when a picture has to be computed again.
 * Pending work sits in the optional gbuffer_refresh cell: ensure_targets fills it, a new size or
 * dropped GPU resources replace its rectangles with the whole viewport, and queue_whole_viewport
 * adds to them. While that cell is empty, such requests are dropped. Lengths come in 1/256 logical
 * units, as logical_units makes them, and set_display_size cuts them down to render pixels. The
 * methods borrow the cells they change, so a caller must not hold those borrows.
 */
#include "core/state/viewport/viewport.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "core/model/dirty_region.hpp"
#include "support/saturating.hpp"

namespace core::state::viewport {

namespace {

// The orthographic camera over a panel's 2D camera.
mathlib::camera::Camera camera_over(const mathlib::camera::Camera2D& c) {
  mathlib::camera::Camera out;
  out.position = {c.position.x, c.position.y, 0.0f};
  out.forward = {0.0f, 0.0f, -1.0f};
  // Up comes from the 2D camera, so a turned panel stays turned; with z at 0 it is perpendicular
  // to forward.
  out.up = {c.up.x, c.up.y, 0.0f};
  out.near = 0.0f;
  out.far = 1.0f;
  out.projection = mathlib::camera::Orthographic{c.size};
  return out;
}

}  // namespace

mathlib::Vec2 PickTexel::uv() const {
  // The top three bits of y fill bits 3 to 5 of u, in place of the low six bits of x that are
  // masked off. Both floats therefore come back with their lowest three mantissa bits zero.
  const std::uint32_t u = (x & ~63u) | ((y >> 29) << 3);
  const std::uint32_t v = y << 3;
  return {std::bit_cast<float>(u), std::bit_cast<float>(v)};
}

void add_refresh_rect(std::vector<RefreshRect>& list, RefreshRect rect) {
  model::DirtyRegion region;
  region.rects.reserve(list.size() + 1);
  // Rectangles already listed go in as they are; only the new one passes through add_rect.
  for (const RefreshRect& r : list) region.rects.push_back({r.x, r.y, r.width, r.height});
  region.add_rect({rect.x, rect.y, rect.width, rect.height});
  list.clear();
  for (const model::IRect& r : region.rects) list.push_back({r.x, r.y, r.w, r.h});
}

// Rounds to the nearest 1/256 unit: 300 device pixels at scale 1.5 give 51200, which is 200
// logical units.
std::int32_t logical_units(std::int16_t device, float scale) {
  return support::saturating_cast<std::int32_t>(
      std::round(static_cast<double>(device) * 256.0 / static_cast<double>(scale)));
}

mathlib::camera::Camera panel_render_camera(const model::Panel& panel) {
  switch (panel.content) {
    case model::ViewportSceneContent::Scene3d:
      return panel.camera_3d.camera;
    case model::ViewportSceneContent::Uv2d:
      return camera_over(panel.camera_2d.camera);
    case model::ViewportSceneContent::ReferenceBoard:
      return camera_over(panel.camera_reference_board.camera);
  }
  // Reached only by a content value outside the enumeration.
  return panel.camera_3d.camera;
}

void Viewport::release_gpu_resources() {
  gbuffer.borrow_mut()->reset();
  framebuffer.borrow_mut()->reset();
  custom_draw.borrow_mut()->reset();
  ppll.borrow_mut()->reset();
  blit_pipeline.borrow_mut()->reset();
  shape_canvas.borrow_mut()->reset();
  {
    // The inner scope ends this borrow before the refresh state is taken.
    auto lists = overlay_lists.borrow_mut();
    lists->scene.changed = lists->viewport.changed = lists->images.changed = true;
  }
  auto refresh = gbuffer_refresh.borrow_mut();
  if (!*refresh) return;
  const RefreshRect whole{0, 0, render_size.x, render_size.y};
  GBufferRefresh& state = **refresh;
  state.recompute = {whole};
  *state.upload.borrow_mut() = {whole};
  state.recompute_requested = true;
  state.full_refresh = true;
}

bool Viewport::set_display_size(std::int32_t logical_width, std::int32_t logical_height, float scale) {
  display_scale = scale;
  // Scale 0 renders at full size, 1 at half and any other value at a quarter: a width of 51200 at
  // scale 1 gives 100 pixels.
  const int shift = viewport_scale == 0 ? 0 : (viewport_scale == 1 ? 1 : 2);
  const mathlib::IVec2 size{(logical_width >> shift) >> 8, (logical_height >> shift) >> 8};
  if (size == render_size) return false;
  render_size = size;
  logical_size = {logical_width >> 8, logical_height >> 8};
  // Rectangles still pending were measured in the old size, so they are replaced, not merged.
  auto refresh = gbuffer_refresh.borrow_mut();
  if (*refresh) {
    const RefreshRect whole{0, 0, size.x, size.y};
    (*refresh)->recompute = {whole};
    *(*refresh)->upload.borrow_mut() = {whole};
    (*refresh)->recompute_requested = true;
    (*refresh)->full_refresh = true;
  }
  return true;
}

void Viewport::ensure_targets() {
  auto refresh = gbuffer_refresh.borrow_mut();
  // An existing state keeps its pending rectangles, so repeated calls cost no extra refresh.
  if (*refresh) return;
  const RefreshRect whole{0, 0, render_size.x, render_size.y};
  refresh->emplace();
  (*refresh)->recompute = {whole};
  *(*refresh)->upload.borrow_mut() = {whole};
  (*refresh)->recompute_requested = true;
  (*refresh)->full_refresh = true;
}

void Viewport::release_gbuffer_refresh() { gbuffer_refresh.borrow_mut()->reset(); }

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

void queue_whole_viewport(Viewport& viewport, bool full) {
  auto refresh = viewport.gbuffer_refresh.borrow_mut();
  if (!*refresh) return;
  add_refresh_rect((*refresh)->recompute, {0, 0, viewport.render_size.x, viewport.render_size.y});
  (*refresh)->recompute_requested = true;
  // Without full the flag stays as it was, so an earlier full request is not lost.
  if (full) (*refresh)->full_refresh = true;
}

void refresh_viewports(std::vector<Viewport>& viewports, bool full) {
  for (Viewport& v : viewports) queue_whole_viewport(v, full);
}

void release_content_resources(Viewport& viewport, model::ViewportSceneContent content) {
  if (content != model::ViewportSceneContent::Scene3d) {
    viewport.custom_draw.borrow_mut()->reset();
    viewport.ppll.borrow_mut()->reset();
  }
  viewport.framebuffer.borrow_mut()->reset();
  viewport.blit_pipeline.borrow_mut()->reset();
}

std::size_t panel_count(const model::PanelLayout& layout) {
  return layout.distribution == model::PanelDistribution::Split ? 2 : 1;
}

void sync_viewports_with_layout(const model::PanelLayout& layout, std::vector<Viewport>& viewports) {
  const std::size_t n = panel_count(layout);
  if (viewports.size() != n) {
    // A changed count discards every viewport, the first included, and invalidates references into
    // the list.
    viewports.clear();
    // Viewports hold cells and GPU handles: made in place, never copied.
    std::vector<Viewport> fresh(n);
    viewports.swap(fresh);
  }
  for (std::size_t i = 0; i < n && i < layout.panels.size(); ++i) viewports[i].render_camera = panel_render_camera(layout.panels[i]);
}

}  // namespace core::state::viewport
