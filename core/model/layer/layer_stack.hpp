#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/model/layer/layer.hpp"

namespace core::model {
struct TextureSet;
}

// What `CanvasLayer::sample_uv` composes: a read-only view of one texture
// set's stack, built by the caller for each use.
namespace core::model::layer {

/// Canvases that stand in for a layer's own storages while sampling (a tool
/// preview laid over the display's pixel grid): one canvas per domain index,
/// read at the display pixel rather than at a texture coordinate. Only the
/// canvases of the domains marked `painted` stand in (those a tool's preview
/// paints into); every other domain is the layer's own storage, as the
/// document holds it. The mask canvas (index 0) weighs the painted domains,
/// and when it is painted itself the layer's other domains as well.
struct OverrideCanvases {
  std::vector<CanvasStorage> canvases;
  /// Per domain index: its canvas stands in for the layer's storage.
  std::vector<bool> painted;

  /// Whether domain `domain` is read from its canvas here.
  bool stands_in(std::size_t domain) const {
    return domain < canvases.size() && domain < painted.size() && painted[domain];
  }
};

/// One entry of a view. Stable kind numbers.
struct LayerStackEntry {
  enum class Kind : std::uint64_t { Override = 0, Layer = 1, Checkerboard = 2 };

  Kind kind = Kind::Layer;
  /// Blend factor and mode (override and layer entries) and storages (layer
  /// entries). Borrowed: must outlive the view.
  const CanvasLayer* layer = nullptr;
  /// Override entries only. Borrowed.
  const OverrideCanvases* canvases = nullptr;

  static LayerStackEntry of_layer(const CanvasLayer& layer) { return {Kind::Layer, &layer, nullptr}; }
  static LayerStackEntry of_override(const CanvasLayer& layer, const OverrideCanvases& canvases) {
    return {Kind::Override, &layer, &canvases};
  }
  /// Grey squares of 1/128 texture unit (0.7 and 0.3) that replace what lies
  /// below them: belongs at the bottom.
  static LayerStackEntry checkerboard() { return {Kind::Checkerboard, nullptr, nullptr}; }
};

/// A read-only view of a stack, valid while its layers do not change.
struct LayerStackView {
  /// The texture set's active layer, the only source of the layer-mask
  /// domain; none when the set has no valid active layer.
  std::optional<LayerStackEntry> active;
  /// The entries to compose, bottom first.
  std::vector<LayerStackEntry> entries;

  /// The usual view of `set`: every visible layer in stack order, and its
  /// active layer when `active_layer_idx` names one. Borrows the layers.
  static LayerStackView of_texture_set(const TextureSet& set);
};

/// Samples a view row by row for display pixels whose texture columns are
/// the same in every row (a display tile, an exported image): the texel
/// columns of each layer width are found once, and a layer whose texels can
/// be read as part of a canvas row (the usual case) is composed a run of
/// pixels at a time, with its blend mode applied to the whole run. Gives,
/// bit for bit, what `CanvasLayer::sample_uv` gives for each pixel. One
/// thread at a time; the view, its layers and `u` are borrowed and must not
/// change while it is used.
class StackRowSampler {
 public:
  /// Pixel i of every row has the texture coordinate u[i] across and the
  /// display column x0 + i.
  StackRowSampler(const LayerStackView& view, std::span<const float> u, std::int32_t x0);
  ~StackRowSampler();
  StackRowSampler(const StackRowSampler&) = delete;
  StackRowSampler& operator=(const StackRowSampler&) = delete;

  /// out[i] = `CanvasLayer::sample_uv(view, domain, u[i], v, x0 + i, y)`
  /// for i below the smaller of the sizes of `u` and `out`.
  void sample_row(std::size_t domain, float v, std::int32_t y, std::span<Color> out);
  /// The same values packed by `pack_color_rgba8`.
  void sample_row_packed(std::size_t domain, float v, std::int32_t y, std::span<std::uint32_t> out);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace core::model::layer
