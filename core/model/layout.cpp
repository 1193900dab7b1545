#include "core/model/layout.hpp"

#include <atomic>

namespace core::model {

namespace {

// Panel identities: 0 when the program starts, one more for every panel made.
std::atomic<std::uint64_t> next_panel_id{0};

// 32 degrees in radians, the f32 nearest 0.5585053606.
constexpr float kNewPanelFieldOfView = 0.55850536f;

}  // namespace

Panel new_panel() {
  Panel panel;
  panel.id_hash = next_panel_id.fetch_add(1, std::memory_order_relaxed);
  panel.camera_3d.camera.projection = mathlib::camera::Perspective{kNewPanelFieldOfView};
  for (ViewportCamera2D* camera : {&panel.camera_2d, &panel.camera_reference_board}) {
    camera->camera.position = {0.0f, 0.0f};
    camera->camera.up = {0.0f, 1.0f};
    camera->camera.size = 10.0f;
  }
  return panel;
}

PanelLayout PanelLayout::make_default() {
  PanelLayout layout;
  layout.panels.push_back(new_panel());
  return layout;
}

}  // namespace core::model
