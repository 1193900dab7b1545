/*
 * Builds the empty model and refits existing layers to the domain list.
 */
#include "core/model/model.hpp"

namespace core::model {

Model Model::make_empty() {
  Model model;
  model.layout = PanelLayout::make_default();
  return model;
}

std::expected<void, layer::CanvasError> sync_layer_domain_storages(Model& model) {
  std::expected<void, layer::CanvasError> first = {};
  for (TextureSet& set : model.texture_sets) {
    for (layer::CanvasLayer& layer : set.layers) {
      auto matched = layer.match_domains(model.domains);
      // `first` tests true only until an error is stored, so later failures cannot replace it.
      if (!matched && first) first = matched;
    }
    mark_all_display_tiles_dirty(set);
  }
  return first;
}

}  // namespace core::model
