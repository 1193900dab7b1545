#pragma once

// The fixture of the layer operation tests (layer_op_test.cpp and
// layer_settings_test.cpp): a document with one texture set of small
// painted layers.

#include <optional>
#include <string>
#include <vector>

#include "editor_test_support.hpp"

namespace editor_test {

class LayerOps : public EditorTest {
 protected:
  TextureSet& set() { return model.texture_sets[0]; }

  // A document with the mask domain and one ByteColor "Color" domain, and one
  // texture set holding layers named `names`, each 2 x 2 with a painted
  // colour canvas (pixel (x, y) = (x, y, index) / 255) and no mask.
  void stack_of(std::vector<std::string> names, std::optional<std::size_t> active) {
    add_custom_domain("Color", CanvasFormat::ByteColor, DomainUsage::Color);
    std::vector<CanvasLayer> layers;
    for (std::size_t i = 0; i < names.size(); ++i) {
      auto canvas = canvas_of(PixelKind::Rgba8, 2, 2, [&](std::int32_t x, std::int32_t y) {
        return Color{x / 255.0f, y / 255.0f, static_cast<float>(i) / 255.0f, 1.0f};
      });
      layers.push_back(layer_of(names[i], 2, 2, {DomainStorage::disabled(), DomainStorage::canvas(canvas)}));
    }
    model.texture_sets.push_back(set_of(std::move(layers), active));
  }
};

}  // namespace editor_test
