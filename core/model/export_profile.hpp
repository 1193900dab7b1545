#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "application/tracked/tracked.hpp"
#include "core/model/shared_text.hpp"
#include "duviraza/image/export.hpp"
#include "mathlib/vec.hpp"

// The export profile: the texture files an export writes.
namespace core::model {

using application::tracked::Tracked;
using duviraza::image::ImageFormat;

/// Which channels an exported file has. Stable numbers.
enum class ChannelPolicty : std::uint8_t { SingleChannel = 0, RGBChannels = 1, RGBAChannels = 2 };
/// Which layers an export composites. Stable numbers.
enum class LayerPolicy : std::uint8_t { AllLayers = 0, SingleLayer = 1 };
/// Where an exported file's size comes from. Stable numbers.
enum class ResultionPolicy : std::uint8_t { TextureSet = 0, LargestLayer = 1, Override = 2 };

/// The source of one channel of an exported file.
struct ExportChannel {
  /// A domain index (0 the layer mask, 1 + k the k-th custom domain).
  std::uint64_t source_domain = 0;
  /// 0 red, 1 green, 2 blue, 3 alpha.
  std::uint64_t source_channel = 0;

  friend bool operator==(ExportChannel, ExportChannel) = default;
};

/// One exported texture file. Stored fields in stored order. A new one is
/// inactive, RGBA, PNG, texture set 0, all layers, layer 0, sized by its
/// texture set, override 0 x 0, no channel sources.
struct ExportTexture {
  /// The name of the exported file.
  SharedText name_format;
  Tracked<ImageFormat> file_format{ImageFormat::Png};
  /// Index of a texture set of the model.
  std::size_t texture_set = 0;
  Tracked<ChannelPolicty> channel_policy{ChannelPolicty::RGBAChannels};
  Tracked<LayerPolicy> layer_policy{LayerPolicy::AllLayers};
  Tracked<std::size_t> layer_export_index{0};
  Tracked<ResultionPolicy> resolution_policy{ResultionPolicy::TextureSet};
  /// Width (x) and height (y).
  Tracked<mathlib::UVec2> resolution_override{mathlib::UVec2{}};
  Tracked<bool> active{false};
  /// Sources of the red, green, blue and alpha channels.
  std::array<std::optional<ExportChannel>, 4> channels;

  friend bool operator==(const ExportTexture&, const ExportTexture&) = default;
};

/// The texture files an export writes, in order.
struct ExportProfile {
  std::vector<ExportTexture> textures;
  /// Not stored: the texture the export profile editor selects. Every
  /// profile read from a file or snapshot selects none.
  std::optional<std::size_t> selected_texture;

  friend bool operator==(const ExportProfile&, const ExportProfile&) = default;
};

}  // namespace core::model
