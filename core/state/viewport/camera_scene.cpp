/*
 * Lets a camera controller work on a panel through a scene object built for one call. The scene
 * lends the panel's camera, answers ray and bounds questions from the visible surfaces'
 * hierarchies, and turns navigation events into g-buffer refresh requests. After the controller
 * has run, the depth range is updated and then the camera is copied into the viewport; the copy
 * comes last so that it carries whatever both steps changed.
 */
#include "core/state/viewport/camera_scene.hpp"

#include <atomic>
#include <variant>

#include "camera/depth_range.hpp"
#include "core/model/model.hpp"
#include "core/model/surface/runtime.hpp"
#include "core/state/viewport/viewport.hpp"

namespace core::state::viewport {

using model::ViewportSceneContent;

namespace {

// Relaxed order is enough, as the flag guards no other data.
std::atomic<bool> g_fast_navigation{false};

// The full-size refresh: the whole render area to compute and upload.
void install_full_refresh(std::optional<GBufferRefresh>& slot, mathlib::IVec2 size) {
  const RefreshRect whole{0, 0, size.x, size.y};
  // Replaces a pending refresh along with its rectangles; the whole area covers them.
  slot.emplace();
  slot->recompute = {whole};
  *slot->upload.borrow_mut() = {whole};
  slot->recompute_requested = true;
  slot->full_refresh = true;
}

// Null both for a hidden surface and for one without run-time data, so callers skip either with
// one test. The pointer reaches into the surface's runtime and must not be kept beyond it.
const mathlib::data::bvh::Bvh* hierarchy_of(const model::MeshSurface& surface) {
  if (!model::surface::is_effectively_visible(surface)) return nullptr;
  const auto* runtime = model::surface::find_surface_runtime(surface);
  return runtime ? &runtime->visibility_query.hierarchy : nullptr;
}

}  // namespace

void set_fast_viewport_navigation(bool on) { g_fast_navigation.store(on, std::memory_order_relaxed); }
bool fast_viewport_navigation() { return g_fast_navigation.load(std::memory_order_relaxed); }

model::PanelRuntime& panel_runtime(model::Panel& panel) {
  if (!panel.runtime.has_value()) panel.runtime.set(std::make_unique<model::PanelRuntime>());
  return *panel.runtime.get();
}

PanelCameraScene::PanelCameraScene(model::Panel& panel, Viewport& viewport, const model::Model& model,
                                   std::optional<camera::PointerTrackTable> tracks)
    : viewport_(viewport), model_(model), tracks_(tracks) {
  // Each content kind here fills one of the two cameras; `camera()` relies on that when it
  // dereferences the 2D one without a test.
  switch (panel.content) {
    case ViewportSceneContent::Scene3d:
      camera_3d_.emplace(panel.camera_3d.camera, panel.camera_3d.origin, panel.camera_3d.saved_projection);
      break;
    case ViewportSceneContent::Uv2d:
      camera_2d_.emplace(panel.camera_2d.camera);
      break;
    case ViewportSceneContent::ReferenceBoard:
      camera_2d_.emplace(panel.camera_reference_board.camera);
      break;
  }
}

camera::NavigableCamera& PanelCameraScene::camera() {
  if (camera_3d_) return *camera_3d_;
  return *camera_2d_;
}

camera::ViewportSize PanelCameraScene::viewport_size() const {
  // Clamped before the cast: a size of -1 would otherwise become 4294967295.
  return {static_cast<std::uint32_t>(std::max(viewport_.logical_size.x, 0)),
          static_cast<std::uint32_t>(std::max(viewport_.logical_size.y, 0))};
}

std::optional<camera::Vec3> PanelCameraScene::pick(float x, float y) {
  const camera::ViewportSize size = viewport_size();
  const camera::ViewCamera& view = camera().camera();
  const camera::Vec3 origin = view.ray_origin(x, y, size.width, size.height);
  const camera::Vec3 direction = view.ray_direction(x, y, size.width, size.height);
  std::optional<camera::Vec3> best;
  float best_distance = 0.0f;
  for (const auto& surface : model_.surfaces.surfaces) {
    const auto* hierarchy = hierarchy_of(surface);
    if (!hierarchy) continue;
    const auto hit = hierarchy->raycast(origin, direction);
    if (!hit) continue;
    const camera::Vec3 d = hit->point - origin;
    // Squared distance ranks hits as the true one does, without a root: 2 and 3 away compare as 4
    // and 9. The strict test below lets the earlier surface keep a tie.
    const float distance = mathlib::dot(d, d);
    if (!best || distance < best_distance) {
      best = hit->point;
      best_distance = distance;
    }
  }
  return best;
}

std::optional<camera::Bounds> PanelCameraScene::scene_bounds() const {
  mathlib::data::bvh::Aabb box;
  bool any = false;
  for (const auto& surface : model_.surfaces.surfaces) {
    const auto* hierarchy = hierarchy_of(surface);
    // Node 0, the root, exists only in a hierarchy that is not empty.
    if (!hierarchy || hierarchy->nodes().empty()) continue;
    box.grow(hierarchy->nodes()[0].bounds);
    any = true;
  }
  if (!any) return std::nullopt;
  return camera::Bounds{box.min, box.max};
}

void PanelCameraScene::set_navigation(camera::NavigationKind kind) {
  auto refresh = viewport_.gbuffer_refresh.borrow_mut();
  if (!fast_viewport_navigation()) return install_full_refresh(*refresh, viewport_.render_size);
  switch (kind) {
    // In fast mode a start leaves the slot empty, so the camera changes that follow find nothing
    // to renew, and the end asks for the CPU texels once.
    case camera::NavigationKind::Started:
      refresh->reset();
      break;
    case camera::NavigationKind::CameraChanged:
      if (*refresh) install_full_refresh(*refresh, viewport_.render_size);
      break;
    case camera::NavigationKind::Ended:
      install_full_refresh(*refresh, viewport_.render_size);
      break;
  }
}

void copy_render_camera(const model::Panel& panel, Viewport& viewport) {
  viewport.render_camera = panel_render_camera(panel);
}

bool tick_panel_camera(model::Panel& panel, Viewport& viewport, const model::Model& model,
                       std::optional<camera::PointerTrackTable> tracks, camera::controller::Duration time_step) {
  auto& controller = panel_runtime(panel).controller;
  PanelCameraScene scene(panel, viewport, model, tracks);
  bool changed = controller.tick(scene, time_step);
  // The call stands left of `||` because with `changed` first, a tick that returned true would
  // skip the depth range.
  changed = camera::camera_scene_depth_range(scene) || changed;
  copy_render_camera(panel, viewport);
  return changed;
}

std::vector<bool> camera_interaction_hook(model::Model& model, std::vector<Viewport>& viewports,
                                          std::optional<std::size_t> interacting) {
  auto& panels = model.layout.panels;
  // A panel or viewport without a partner at the same index is left out.
  const std::size_t n = std::min(panels.size(), viewports.size());
  if (interacting && *interacting < n) {
    auto& controller = panel_runtime(panels[*interacting]).controller;
    if (std::holds_alternative<camera::controller::Inertia>(controller.state)) {
      PanelCameraScene scene(panels[*interacting], viewports[*interacting], model);
      // Setting the state alone would skip the refresh that an ending navigation asks for, and in
      // fast mode the CPU texels would stay away.
      scene.set_navigation(camera::NavigationKind::Ended);
      controller.state = camera::controller::Idle{};
    }
  }
  std::vector<bool> changed(n, false);
  for (std::size_t i = 0; i < n; ++i) {
    PanelCameraScene scene(panels[i], viewports[i], model);
    changed[i] = camera::camera_scene_depth_range(scene);
    copy_render_camera(panels[i], viewports[i]);
  }
  return changed;
}

}  // namespace core::state::viewport
