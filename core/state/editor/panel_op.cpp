/*
 * Changes how many panels there are, what each one shows and how its 3D camera projects, and
 * frames a panel's camera on its content. The functions edit ctx.model.layout first and call the
 * host afterwards, so the host meets the finished layout. Some still ask for a refresh when the
 * request changed nothing. show_reference_board is made of the distribution and content setters,
 * and frame_scene passes the box from content_bounds to the host.
 */
#include "core/state/editor/panel_op.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <variant>
#include <vector>

#include "core/state/editor/reference_op.hpp"

namespace core::state::editor {

using core::model::PanelDistribution;
using core::model::PanelSplitDirection;
using core::model::ViewportSceneContent;
using mathlib::camera::Orthographic;
using mathlib::camera::Perspective;
using mathlib::data::bvh::Aabb;

namespace {

// The field of view a panel switched back to perspective gets: 32 degrees.
constexpr float kDefaultFov = 0.5585054f;
// 2 tan 16 degrees: the width a 32 degree view shows per unit of depth at
// an aspect of 1.
constexpr float kDefaultFovWidthPerDepth = 0.5734907f;

// The panel's aspect: render width / height, 1 without a render size or for
// a height of 0.
float panel_aspect(const EditorContext& ctx, std::size_t panel) {
  const auto size = ctx.host.viewport_render_size(panel);
  if (!size || size->y == 0) return 1.0f;
  return static_cast<float>(size->x) / static_cast<float>(size->y);
}

}  // namespace

// Cuts from the end, so the first panels survive; a caller that wants to keep a later one has to
// move it forward first, as close_panel does.
void truncate_panels(core::model::PanelLayout& layout, std::size_t count) {
  if (layout.panels.size() > count)
    layout.panels.erase(layout.panels.begin() + static_cast<std::ptrdiff_t>(count), layout.panels.end());
}

void set_panel_distribution(EditorContext& ctx, PanelDistribution distribution) {
  // An enum made from a raw number can hold a value without an enumerator; such a value leaves the
  // layout alone.
  if (static_cast<std::uint8_t>(distribution) > 1) return;
  auto& layout = ctx.model.layout;
  layout.distribution = distribution;
  const std::size_t count = distribution == PanelDistribution::Split ? 2 : 1;
  // Trimming and topping up together give exactly count panels. Going from Split to Single
  // discards panel 1 with its settings, and a later Split starts it anew.
  truncate_panels(layout, count);
  while (layout.panels.size() < count) layout.panels.push_back(core::model::new_panel());
  ctx.host.sync_viewport_states();
  ctx.host.refresh_viewports(true);
}

void swap_panels(EditorContext& ctx) {
  auto& layout = ctx.model.layout;
  if (layout.distribution == PanelDistribution::Split && layout.panels.size() >= 2) {
    // Whole panels change places, so each content keeps its own camera.
    std::swap(layout.panels[0], layout.panels[1]);
    ctx.host.sync_viewport_states();
  }
  ctx.host.refresh_viewports(true);
}

void close_panel(EditorContext& ctx, Index panel) {
  auto& layout = ctx.model.layout;
  if (layout.distribution != PanelDistribution::Split || layout.panels.size() < 2 || panel >= layout.panels.size())
    return;
  // The remaining panel must sit at index 0, since the truncation below keeps only that one.
  // Closing panel 1 needs no swap.
  if (panel == 0) std::swap(layout.panels[0], layout.panels[1]);
  layout.distribution = PanelDistribution::Single;
  truncate_panels(layout, 1);
  ctx.host.sync_viewport_states();
  ctx.host.refresh_viewports(true);
}

void set_panel_split_direction(EditorContext& ctx, PanelSplitDirection direction) {
  if (static_cast<std::uint8_t>(direction) <= 1) ctx.model.layout.split_direction = direction;
  // Passes false, unlike the other functions here: the panels and their contents stay as they
  // were.
  ctx.host.refresh_viewports(false);
}

void set_panel_content(EditorContext& ctx, Index panel, ViewportSceneContent content) {
  auto& panels = ctx.model.layout.panels;
  // Values 0 to 2 are accepted; an unknown content or panel skips the change but not the refresh
  // below.
  if (panel < panels.size() && static_cast<std::uint8_t>(content) <= 2) {
    panels[panel].content = content;
    ctx.host.release_viewport_content_resources(panel, content);
    ctx.host.sync_viewport_states();
  }
  ctx.host.refresh_viewports(true);
}

void set_panel_projection(EditorContext& ctx, Index panel, bool perspective) {
  auto& panels = ctx.model.layout.panels;
  if (panel >= panels.size() || panels[panel].content != ViewportSceneContent::Scene3d) return;
  auto& view = panels[panel].camera_3d;
  auto& camera = view.camera;
  const bool is_perspective = std::holds_alternative<Perspective>(camera.projection);
  // The std::get calls below rely on this return: they read the kind being left and would throw if
  // the camera already had the requested one.
  if (perspective == is_perspective) return;

  // The orthographic width is the view's width, not its height: both ways
  // keep what the user sees across the panel at the orbit origin.
  const float aspect = panel_aspect(ctx, panel);
  // Measured along the view direction, not as the straight distance, so a sideways offset of the
  // origin does not count.
  const float depth = mathlib::dot(view.origin - camera.position, camera.forward);
  if (!perspective) {
    const float fov = std::get<Perspective>(camera.projection).fov_y;
    // fov_y spans the height, and the aspect turns that into a width: depth 10, 32 degrees and
    // aspect 2 give 2 * 10 * 0.2867 * 2, about 11.47.
    camera.projection = Orthographic{2.0f * depth * std::tan(fov * 0.5f) * aspect};
  } else {
    const float width = std::get<Orthographic>(camera.projection).width;
    // Moves the camera to the depth at which the default field of view shows the same width. At
    // depth 10 and aspect 2, a width of 11.47 needs depth 10 and no move; zoomed in to 5.73 it
    // needs depth 5, so the camera goes forward by 5.
    camera.position = camera.position + camera.forward * (depth - width / (kDefaultFovWidthPerDepth * aspect));
    camera.projection = Perspective{kDefaultFov};
  }
  ctx.host.sync_viewport_states();
  ctx.host.refresh_viewports(true);
}

void show_reference_board(EditorContext& ctx) {
  const auto& panels = ctx.model.layout.panels;
  const bool shown = std::any_of(panels.begin(), panels.end(),
                                 [](const auto& p) { return p.content == ViewportSceneContent::ReferenceBoard; });
  if (shown) return;
  // A single layout has no panel 1, so the split has to come before the content is set. Panel 0
  // keeps what it shows.
  if (ctx.model.layout.distribution == PanelDistribution::Single)
    set_panel_distribution(ctx, PanelDistribution::Split);
  set_panel_content(ctx, 1, ViewportSceneContent::ReferenceBoard);
}

// Gives the box around what a panel shows, or nothing when the panel does not exist or has no
// content with an extent.
std::optional<Aabb> content_bounds(const core::model::Model& model, std::size_t panel) {
  if (panel >= model.layout.panels.size()) return std::nullopt;
  Aabb box;
  bool any = false;
  switch (model.layout.panels[panel].content) {
    case ViewportSceneContent::Scene3d:
      for (const auto& surface : model.surfaces.surfaces) {
        // Without triangles a surface does not count, so a scene of such surfaces gives no box.
        // Mute and solo are not looked at here.
        if (surface.source_mesh.triangle_count() == 0) continue;
        for (const auto& p : surface.source_mesh.positions.span()) box.grow(p);
        any = true;
      }
      break;
    case ViewportSceneContent::Uv2d:
      // A fixed unit cube around the origin, whatever the layer's size or aspect.
      return Aabb{{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}};
    case ViewportSceneContent::ReferenceBoard:
      for (const auto& image : model.references.images) {
        if (!image.visible) continue;
        // An image without a box is passed over and does not count as content.
        if (auto rect = reference_board_box(image)) {
          box.grow(*rect);
          any = true;
        }
      }
      break;
  }
  // A box grown only by non-finite points is still empty.
  if (!any || !(box.min.x <= box.max.x)) return std::nullopt;
  return box;
}

void frame_scene(EditorContext& ctx, Index panel) {
  // Cameras are left alone while an interaction is running. The range check also bounds the size
  // of the vector below.
  if (ctx.editor.interaction != InteractionState::Idle || panel >= ctx.model.layout.panels.size()) return;
  // The host takes boxes by panel index, so the earlier entries stay empty: for panel 1 the list
  // is nothing, then the box.
  std::vector<std::optional<Aabb>> boxes(panel + 1);
  boxes[panel] = content_bounds(ctx.model, panel);
  ctx.host.frame_panel_cameras(boxes);
}

}  // namespace core::state::editor
