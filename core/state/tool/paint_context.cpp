/*
 * Gathers what painting in one viewport panel needs into a single value: camera data per view, the
 * images behind the tool's asset slots, dithering flags, alpha lock, stencil transform and brush
 * values. Slot lookups go through two helpers, one giving the image and one the cached texture,
 * and both yield null when the tool has no slots or the slot is empty. Per-view lists follow the
 * order of the source views.
 */
#include "core/state/tool/paint_context.hpp"

#include <cmath>

#include "core/state/asset/asset_library.hpp"

namespace core::state::tool {
namespace {

std::shared_ptr<const ImageSource> resolve(asset::AssetLibrary& assets, const AssetSlots* slots, AssetSlotKind kind) {
  if (!slots) return nullptr;
  const AssetSlot* slot = slots->get(kind);
  return slot ? resolve_asset_slot(assets, *slot) : nullptr;
}

// The asset cache's texture of the image a slot names, when it has one.
std::shared_ptr<const asset::AssetCacheTexture> slot_texture(asset::AssetLibrary& assets, const AssetSlots* slots,
                                                             AssetSlotKind kind) {
  const AssetSlot* slot = slots ? slots->get(kind) : nullptr;
  return slot ? assets.image_cache.texture(slot->entry.id) : nullptr;
}

}  // namespace

float PaintContext::brush_radius_value() const {
  // A panel kind beyond the radius array gives 0 instead of reading out of bounds.
  const auto kind = static_cast<std::size_t>(panel_kind);
  return kind < brush_radius.size() ? *brush_radius[kind] : 0.0f;
}

Mat3 stencil_transform_of(const StencilPlacement& placement) {
  const float x = placement.offset.x, y = placement.offset.y, a = placement.rotation;
  const float l = 2.0f / placement.size;
  const float c = std::cos(a), s = std::sin(a);
  Mat3 m;
  m.cols[0] = {l * c, -l * s, 0.0f};
  m.cols[1] = {l * s, l * c, 0.0f};
  // This column is the rotated and scaled negative offset, so the point at the offset lands on the
  // origin. With no rotation and size 200, l is 0.01 and a point 100 pixels right of the offset
  // maps to x = 1.
  m.cols[2] = {-l * (x * c + y * s), l * (x * s - y * c), 1.0f};
  return m;
}

PaintContext build_paint_context(const PaintContextSources& sources) {
  PaintContext context;
  for (const ToolBlitSlot& view : sources.views) {
    context.view_projections.push_back(view.projection * view.view);
    const Mat4& v = view.view;
    context.view_directions.push_back({-v.at(2, 0), -v.at(2, 1), -v.at(2, 2)});
  }

  const AssetSlots* slots = sources.tool.slots;
  context.brush_alpha = resolve(sources.assets, slots, AssetSlotKind::BrushAlpha);
  context.stencil_image = resolve(sources.assets, slots, AssetSlotKind::StencilInfluence);
  context.triplanar_image = resolve(sources.assets, slots, AssetSlotKind::TriplanarInfluence);
  const std::shared_ptr<const ImageSource> color = resolve(sources.assets, slots, AssetSlotKind::ColorImage);
  context.color_images.assign(sources.domains.count(), color);

  if (sources.tool.overlay_image) context.overlay_texture = slot_texture(sources.assets, slots, *sources.tool.overlay_image);

  if (const model::layer::CanvasLayer* layer = sources.active_layer) {
    for (std::size_t d = 0; d < layer->domain_storages.size(); ++d) {
      const model::Domain* domain = sources.domains.domain(d);
      // Skipped domains leave no gap, so the list is indexed by target and not by domain: if
      // domain 0 is not enabled for editing but domains 1 and 2 pass, entry 0 belongs to domain 1.
      // Whoever builds the target list must apply the same conditions in the same order.
      if (domain && layer->domain_storages[d].canvas() && domain->edit_enabled)
        context.dither.push_back(domain->stochastic_dithering ? 1 : 0);
    }
    context.alpha_lock = layer->alpha_lock;
  }
  context.stencil_transform = stencil_transform_of(sources.stencil);
  context.stencil_placement = sources.stencil;

  // Copies draw fresh stamps: holders that compare stamps see every new
  // context as a change.
  for (std::size_t i = 0; i < 3; ++i) context.brush_radius[i] = sources.brush_radius[i];
  context.flow = sources.flow;
  context.stencil_opacity = sources.stencil_opacity;
  context.viewport_size = sources.viewport_size;
  context.panel_kind = sources.panel_kind;
  return context;
}

}  // namespace core::state::tool
