// CanvasLayer::flatten and CanvasLayer::flatten_domain: compositing a run of
// layers into one plain layer.
#include <algorithm>
#include <vector>

#include "core/model/layer/layer.hpp"
#include "core/model/layer/layer_stack.hpp"

namespace core::model::layer {

// Composites every entry of the view for one domain into a new canvas of the domain's format, one
// sample per texel, row by row. The result is Disabled when no visible layer has this domain
// enabled.
std::expected<DomainStorage, CanvasError> CanvasLayer::flatten_domain(std::span<const CanvasLayer> layers,
                                                                       const LayerStackView& view,
                                                                       std::size_t domain_index, const Domain& domain,
                                                                       std::int32_t width, std::int32_t height) {
  // A layer may hold fewer storages than there are domains, so the index is checked before it is
  // used.
  bool contributes = std::any_of(layers.begin(), layers.end(), [&](const CanvasLayer& l) {
    return l.visible && domain_index < l.domain_storages.size() && !l.domain_storages[domain_index].is_disabled();
  });
  // The flattened layer has no mask: each source's mask already weighs its
  // colours in the composite.
  if (!contributes || domain_index == 0) return DomainStorage::disabled();

  auto canvas = Canvas::create(domain.format, width, height);
  if (!canvas) return std::unexpected(canvas.error());
  if (width > 0 && height > 0) {
    std::vector<float> u(static_cast<std::size_t>(width));
    // Texel centres, so a layer of the output's width is read column for column. With width 4, u
    // is 0.125, 0.375, 0.625, 0.875; a layer 2 wide then gives columns 0, 0, 1, 1.
    for (std::int32_t x = 0; x < width; ++x)
      u[static_cast<std::size_t>(x)] = (static_cast<float>(x) + 0.5f) / static_cast<float>(width);
    std::vector<Color> row(static_cast<std::size_t>(width));
    for (std::int32_t y = 0; y < height; ++y) {
      const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(height);
      // The display position (0, y) matters only to override entries; layer entries are read by u
      // and v.
      sample_uv_row(view, domain_index, u, v, 0, y, row);
      for (std::int32_t x = 0; x < width; ++x)
        canvas->set_pixel(static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(y),
                          row[static_cast<std::size_t>(x)]);
    }
  }
  return DomainStorage::canvas(std::move(*canvas));
}

std::expected<CanvasLayer, CanvasError> CanvasLayer::flatten(std::span<const CanvasLayer> layers,
                                                             const DomainContainer& domains) {
  std::int32_t width = 0;
  std::int32_t height = 0;
  LayerStackView view;
  bool any_visible = false;
  for (const CanvasLayer& l : layers) {
    // Hidden layers count towards the size too: 512 x 256 and 256 x 1024 give 512 x 1024.
    width = std::max(width, l.resolution.x);
    height = std::max(height, l.resolution.y);
    if (l.visible) {
      // Sampling lays each entry over those before it, so the order of the layers must be kept.
      view.entries.push_back(LayerStackEntry::of_layer(l));
      any_visible = true;
    }
  }

  CanvasLayer result;
  result.name = layers.empty() ? std::string() : layers.front().name;
  result.visible = any_visible;
  // The sources' opacities and blend modes are already in the sampled colours, so the result gets
  // neutral settings.
  result.blend_factor = 1.0f;
  result.blend_mode = BlendMode::Mix;
  result.alpha_lock = false;
  result.resolution = {width, height};
  result.domain_storages.reserve(domains.count());
  // Storage k must belong to domain k, so a Disabled one is still pushed to hold its place.
  for (std::size_t k = 0; k < domains.count(); ++k) {
    auto storage = flatten_domain(layers, view, k, *domains.domain(k), width, height);
    if (!storage) return std::unexpected(storage.error());
    result.domain_storages.push_back(std::move(*storage));
  }
  return result;
}

}  // namespace core::model::layer
