#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/core/event_response.hpp"
#include "toolkit/core/node.hpp"
#include "toolkit/core/widget.hpp"

// The two selector popovers only the export profile uses: the channel of a
// domain that feeds an export channel slot, and the layer a single-layer
// export texture takes. Their roots hold indices only and rebuild their rows
// from the core state every frame; a choice posts its editor action and
// closes the popover. Indices that no longer reach an item give an empty
// popover. Main thread. (The namespace is `export_`: `export` is a keyword.)
namespace ui::panels::export_ {

/// The root of the popover "channel_selector" for slot `slot` of export
/// texture `export_texture`, fed by domain `domain`: "Red", "Green", "Blue"
/// and "Alpha" for a colour domain, "Channel" alone for a one-channel one,
/// each beside a bar of its colour, posting `SetExportChannel` with the
/// domain and the option's channel. A domain past the last gives nothing.
class ChannelSelectorRoot final : public toolkit::core::Widget {
 public:
  ChannelSelectorRoot(std::uint64_t export_texture, std::uint64_t slot, std::uint64_t domain)
      : export_texture(export_texture), slot(slot), domain(domain) {}
  std::unique_ptr<toolkit::core::Widget> clone_box() const override {
    return std::make_unique<ChannelSelectorRoot>(*this);
  }
  std::optional<std::vector<toolkit::core::Node>> build_children(const toolkit::core::BuildContext& ctx) override;

  std::uint64_t export_texture;
  std::uint64_t slot;
  std::uint64_t domain;
};

/// The root of the popover "layer_selector" of export texture
/// `export_texture` over texture set `texture_set`: one row per layer, its
/// name over its size, posting `SetExportLayerIndex`. A set past the last or
/// without layers gives nothing.
class LayerSelectorRoot final : public toolkit::core::Widget {
 public:
  LayerSelectorRoot(std::uint64_t export_texture, std::uint64_t texture_set)
      : export_texture(export_texture), texture_set(texture_set) {}
  std::unique_ptr<toolkit::core::Widget> clone_box() const override {
    return std::make_unique<LayerSelectorRoot>(*this);
  }
  std::optional<std::vector<toolkit::core::Node>> build_children(const toolkit::core::BuildContext& ctx) override;

  std::uint64_t export_texture;
  std::uint64_t texture_set;
};

/// Opens the channel selector (see `ChannelSelectorRoot`).
toolkit::core::EventResponse open_channel_selector(std::uint64_t export_texture, std::uint64_t slot,
                                                   std::uint64_t domain);
/// Opens the layer selector (see `LayerSelectorRoot`).
toolkit::core::EventResponse open_layer_selector(std::uint64_t export_texture, std::uint64_t texture_set);

/// The layer selector's size line: the absolute values of a layer's signed
/// width and height, "2048x1024". Computed in 64 bits: the smallest 32-bit
/// value has no 32-bit absolute value.
std::string layer_size_text(std::int32_t width, std::int32_t height);

/// The bar colour of channel `channel` (0 red, 1 green, 2 blue, 3 grey), as
/// the channel selector and the channel panels' slots show it (RGBA8, red in
/// the lowest byte); grey past 3.
std::uint32_t channel_colour(std::uint64_t channel);

/// A bar of `colour` (RGBA8) running the full height of its row: a vertical
/// line one theme spacing and one pixel thick, not inset.
toolkit::core::Node channel_bar(std::uint32_t colour);

}  // namespace ui::panels::export_
