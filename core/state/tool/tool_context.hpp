#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/model/layout.hpp"
#include "core/state/tool/viewport_query.hpp"
#include "core/state/tool/tool_target.hpp"
#include "mathlib/vec.hpp"

namespace core::model {
struct DomainContainer;
struct MeshSurface;
struct TextureSet;
namespace layer {
struct CanvasLayer;
struct LayerStackView;
}  // namespace layer
}  // namespace core::model

namespace core::state::history {
class History;
}
namespace application::notification {
class Notifications;
}
namespace mathlib::camera {
struct Camera;
}

// What one tool step works on, built by the interaction operation for each
// pointer sample and borrowed by the tool controller and the tools for that
// step. The tools change only canvases, triangle states, symmetry, the
// views' preview canvases and the viewport's dirty rectangles. Main thread.
namespace core::state::tool {

struct PaintContext;

struct ToolContext {
  /// One per painted domain, in domain order (see `collect_tool_targets`).
  std::vector<ToolTarget> targets;
  /// The active surface's position in the model's surfaces.
  std::uint64_t active_surface_index = 0;
  /// The step's snapshot of the global tool values, views and images,
  /// shared with the step's jobs.
  std::shared_ptr<const PaintContext> paint;
  /// The document's undo history. A stroke that a new press cuts short
  /// keeps its undo step here.
  history::History* history = nullptr;
  /// The panel's viewport as the tools see it.
  ViewportQuery query;
  /// The surface painted: the active surface in a 3D panel, the UV view's
  /// own surface in a UV panel (symmetry, geometry, hierarchy).
  model::MeshSurface* paint_surface = nullptr;
  /// The active surface itself (triangle states, visibility).
  model::MeshSurface* surface = nullptr;
  model::DomainContainer* domains = nullptr;
  model::layer::CanvasLayer* layer = nullptr;
  model::TextureSet* texture_set = nullptr;
  /// Positions of the active texture set and of its active layer, naming
  /// the recorded tiles.
  std::uint64_t texture_set_index = 0;
  std::uint64_t layer_index = 0;
  /// The active layer's width and height in texels.
  mathlib::IVec2 layer_resolution;
  model::ViewportSceneContent content = model::ViewportSceneContent::Scene3d;
  /// The visible layers of the active texture set, for tools that read the
  /// composed picture; null when the caller has none.
  const model::layer::LayerStackView* layers = nullptr;
  /// The panel's camera (the paint stroke's preview projects dabs with
  /// it); null when the caller has none.
  const mathlib::camera::Camera* camera = nullptr;
  /// Device pixels per logical pixel of the panel: the symmetry gizmo's
  /// handle sizes and pick distances scale with it.
  float display_scale = 1.0f;
  /// Where the user is told that a stroke could not be painted.
  std::shared_ptr<application::notification::Notifications> notifications;
};

/// The number of symmetry copies the step works through: 2 to the number of
/// mirror axes of the paint surface switched on; 1 without a paint surface.
std::size_t symmetry_copy_count(const ToolContext& context);

/// The target list of a step: for every domain in domain order (the mask
/// first) whose editing is on and whose storage in `layer` holds a canvas,
/// that canvas and the domain index. Borrows the layer's canvases.
std::vector<ToolTarget> collect_tool_targets(const model::DomainContainer& domains, model::layer::CanvasLayer& layer);

}  // namespace core::state::tool
