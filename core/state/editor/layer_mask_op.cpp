// The layer mask operations: the storage of the layer-mask domain (index 0)
// of one layer.
#include <cstdint>

#include "core/state/editor/layer_op.hpp"
#include "core/state/editor/layer_support.hpp"
#include "core/state/editor/operation.hpp"
#include "mathlib/utils/finite.hpp"

namespace core::state::editor {

using core::model::mark_all_display_tiles_dirty;
using detail::CanvasLayer;
using detail::DomainStorage;

namespace {

// The layer the mask operations act on: valid indices and at least one
// storage; else null.
CanvasLayer* mask_layer(EditorContext& ctx, Index texture_set, Index layer) {
  // Callers index domain_storages[0] with no check of their own, so a layer without storages has
  // to give null here.
  auto* l = detail::layer_at(ctx, texture_set, layer);
  return l && !l->domain_storages.empty() ? l : nullptr;
}

// 1 - v for every mask value of the canvas; the alpha of colour pixels stays.
void invert_mask_canvas(core::model::layer::CanvasStorage& canvas) {
  // The visitor is instantiated for each pixel type the canvas can hold, and `if constexpr` picks
  // the matching arithmetic at compile time.
  canvas.visit([](auto& data) {
    using P = std::remove_cvref_t<decltype(data.at(0))>;
    for (auto& page : data.pages()) {
      for (P& p : page.pixels()) {
        if constexpr (std::is_same_v<P, std::uint32_t>) {
          // Four packed bytes with alpha on top: complementing a byte equals 255 - b, so no borrow
          // crosses channels. 0xFF204060 becomes 0xFFDFBF9F.
          p = (~p & 0x00FFFFFFu) | (p & 0xFF000000u);
        } else if constexpr (std::is_same_v<P, std::uint8_t>) {
          p = static_cast<std::uint8_t>(255 - p);
        } else if constexpr (std::is_same_v<P, float>) {
          p = 1.0f - p;
        } else {
          p = Color{1.0f - p.r, 1.0f - p.g, 1.0f - p.b, p.a};
        }
      }
    }
  });
}

}  // namespace

void add_layer_mask(EditorContext& ctx, Index texture_set, Index layer, float fill) {
  // The last two arguments count the layers in the span before and after the step: one layer is
  // replaced by one.
  auto step = begin_layer_span_step(ctx, "history.layer.add_mask", texture_set, layer, 1, 1);
  auto* l = mask_layer(ctx, texture_set, layer);
  if (!l) return std::move(step).drop();
  // The new canvas is built before the old mask is touched, so a failed creation drops the step
  // and leaves the layer as it was.
  auto canvas = detail::filled_mask_canvas(ctx.model.domains.mask.format, l->resolution.x, l->resolution.y,
                                           mathlib::held_unit(fill));
  if (!canvas) {
    std::move(step).drop();
    return detail::notify_canvas_failure(ctx, canvas.error());
  }
  l->domain_storages[0] = DomainStorage::canvas(std::move(*canvas));
  mark_all_display_tiles_dirty(ctx.model.texture_sets[texture_set]);
  std::move(step).push(ctx);
  notify(ctx, "notification.layer.mask_added");
}

void invert_layer_mask(EditorContext& ctx, Index texture_set, Index layer) {
  auto step = begin_layer_span_step(ctx, "history.layer.invert_mask", texture_set, layer, 1, 1);
  auto* l = mask_layer(ctx, texture_set, layer);
  if (!l) return std::move(step).drop();
  auto& mask = l->domain_storages[0];
  if (auto* constant = mask.constant_color()) {
    // Red alone carries a constant mask's value, so the result is written to all three channels:
    // 0.25 gives 0.75.
    const float v = 1.0f - constant->r;
    *constant = {v, v, v, 1.0f};
  } else if (auto* canvas = mask.canvas()) {
    invert_mask_canvas(*canvas);
  }
  // A Disabled mask matches neither branch and stays Disabled, but the step is still pushed.
  mark_all_display_tiles_dirty(ctx.model.texture_sets[texture_set]);
  std::move(step).push(ctx);
  notify(ctx, "notification.layer.mask_inverted");
}

void clear_layer_mask(EditorContext& ctx, Index texture_set, Index layer) {
  auto step = begin_layer_span_step(ctx, "history.layer.clear_mask", texture_set, layer, 1, 1);
  auto* l = mask_layer(ctx, texture_set, layer);
  if (!l) return std::move(step).drop();
  // The slot is disabled, not erased, because the other domains are found by their index. A merge
  // reads a Disabled mask as 1.
  l->domain_storages[0] = DomainStorage::disabled();
  mark_all_display_tiles_dirty(ctx.model.texture_sets[texture_set]);
  std::move(step).push(ctx);
  notify(ctx, "notification.layer.mask_cleared");
}

}  // namespace core::state::editor
