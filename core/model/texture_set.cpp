/*
 * Derives display facts from a texture set's layers: the active layer, the aspect, the display
 * size and the view of the layer stack. display_size drives refresh_display_tiles, which rebuilds
 * the tile marks only when that size has changed.
 */
#include "core/model/texture_set.hpp"

#include "core/model/layer/layer_stack.hpp"

#include <algorithm>

namespace core::model {

const layer::CanvasLayer* TextureSet::active_layer() const {
  // The stored index can be missing or lie past the end of the layers; both give null.
  if (!active_layer_idx || *active_layer_idx >= layers.size()) return nullptr;
  return &layers[*active_layer_idx];
}

float TextureSet::uv_aspect() const {
  if (uv_aspect_ratio == TextureSetUvAspectRatio::Square || reference_resolution.x == 0) return 1.0f;
  return static_cast<float>(reference_resolution.y) / static_cast<float>(reference_resolution.x);
}

void mark_all_display_tiles_dirty(TextureSet& set) { set.display_tiles.mark_all(); }

mathlib::IVec2 display_size(const TextureSet& set) {
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  for (const layer::CanvasLayer& layer : set.layers) {
    width = std::max<std::uint64_t>(width, static_cast<std::uint64_t>(std::max(0, layer.resolution.x)));
    height = std::max<std::uint64_t>(height, static_cast<std::uint64_t>(std::max(0, layer.resolution.y)));
  }
  // The reference size is used only when both sides are 0. Layers that give 500 x 0 end at 0 x 0
  // below.
  if (width == 0 && height == 0) {
    width = set.reference_resolution.x;
    height = set.reference_resolution.y;
  }
  if (width == 0 || height == 0) return {0, 0};
  constexpr auto kMax = static_cast<std::uint64_t>(kMaxDisplaySide);
  if (width >= height && width > kMax) {
    // The shorter side is scaled before the longer one is overwritten, as it needs the old value:
    // 4096 x 1024 gives 1024 x 2048 / 4096 = 512, then 2048 x 512.
    height = std::max<std::uint64_t>(1, height * kMax / width);
    width = kMax;
  } else if (height > width && height > kMax) {
    width = std::max<std::uint64_t>(1, width * kMax / height);
    height = kMax;
  }
  return {static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
}

void refresh_display_tiles(TextureSet& set) {
  const mathlib::IVec2 size = display_size(set);
  // Resizing marks every tile again, so an unchanged size must return early to keep tiles that
  // were already uploaded clear.
  if (set.display_tiles.size() == size) return;
  set.display_tiles.resize(size);
}

}  // namespace core::model

namespace core::model::layer {

LayerStackView LayerStackView::of_texture_set(const TextureSet& set) {
  LayerStackView view;
  if (const CanvasLayer* active = set.active_layer()) view.active = LayerStackEntry::of_layer(*active);
  view.entries.reserve(set.layers.size());
  // Hidden layers are left out of the entries, while the active layer is set above even when
  // hidden.
  for (const CanvasLayer& layer : set.layers)
    if (layer.visible) view.entries.push_back(LayerStackEntry::of_layer(layer));
  return view;
}

}  // namespace core::model::layer
