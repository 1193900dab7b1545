/*
 * Creates the pipelines shared by the panels on first demand and derives the UV grid's numbers
 * from the model. Creation borrows two slots of the render state, the pipelines' and the
 * renderer's, and ends by filling the first or storing an error text. The grid lookup follows the
 * links from surface to texture set to layer and returns the defaults at the first one that is
 * missing or out of range.
 */
#include "core/state/viewport/panel_draw_resources.hpp"

#include <algorithm>

#include "core/model/model.hpp"
#include "core/state/viewport/gpu_resources.hpp"
#include "toolkit/core/diagnostics.hpp"
#include "toolkit/draw_gpu/gpu_context.hpp"

namespace core::state::viewport {

bool ensure_panel_draw_resources(RenderState& render, const toolkit::draw_gpu::GpuContext& gpu) {
  auto slot = render.panel_draw.try_borrow_mut();
  if (!slot) return false;
  if (**slot) return true;
  // The stored message doubles as a latch: while it is set, later calls stop here without another
  // attempt or another printed line.
  if (render.panel_draw_error) return false;
  auto renderer = render.renderer.try_borrow();
  if (!renderer || !**renderer) return false;
  auto made = render::PanelPipelines::create(***renderer, gpu.device, gpu.surface_config.format);
  if (!made) {
    render.panel_draw_error = made.error().message;
    toolkit::core::print_line(toolkit::core::Stream::Err,
                              "Failed to create the panel pipelines: " + made.error().message);
    return false;
  }
  **slot = render::PanelDrawResources{std::move(*made), std::nullopt};
  return true;
}

UvGridValues uv_grid_values(const model::Model& model) {
  UvGridValues values;
  const auto& surfaces = model.surfaces;
  if (!surfaces.active_surface_idx || *surfaces.active_surface_idx >= surfaces.surfaces.size()) return values;
  const auto& set_idx = surfaces.surfaces[*surfaces.active_surface_idx].texture_set_idx;
  if (!set_idx || *set_idx >= model.texture_sets.size()) return values;
  const model::TextureSet& set = model.texture_sets[*set_idx];
  if (!set.active_layer_idx || *set.active_layer_idx >= set.layers.size()) return values;
  const auto& resolution = set.layers[*set.active_layer_idx].resolution;
  // A layer of 0 x 512 gives 1 x 512, so neither count can be zero.
  values.width = std::max(resolution.x, 1);
  values.height = std::max(resolution.y, 1);
  // The grid lies over the set's UV plane, so it takes the plane's aspect.
  values.aspect = std::max(set.uv_aspect(), 0.0001f);
  return values;
}

}  // namespace core::state::viewport
