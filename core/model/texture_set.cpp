#include "core/model/texture_set.hpp"

#include "core/model/layer/layer_stack.hpp"

namespace core::model {

const layer::CanvasLayer* TextureSet::active_layer() const {
  if (!active_layer_idx || *active_layer_idx >= layers.size()) return nullptr;
  return &layers[*active_layer_idx];
}

void mark_all_display_tiles_dirty(TextureSet& set) { set.display_tiles.mark_all(); }

}  // namespace core::model

namespace core::model::layer {

LayerStackView LayerStackView::of_texture_set(const TextureSet& set) {
  LayerStackView view;
  if (const CanvasLayer* active = set.active_layer()) view.active = LayerStackEntry::of_layer(*active);
  view.entries.reserve(set.layers.size());
  for (const CanvasLayer& layer : set.layers)
    if (layer.visible) view.entries.push_back(LayerStackEntry::of_layer(layer));
  return view;
}

}  // namespace core::model::layer
