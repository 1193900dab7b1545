#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "core/model/domain.hpp"
#include "core/model/export_profile.hpp"
#include "core/model/layer/canvas.hpp"
#include "core/model/layout.hpp"
#include "core/model/texture_set.hpp"

// The names under which documents store the variants of the model's enums,
// in declaration order, so that a variant's number indexes its name. The
// writers write these names and the readers match them; blend modes keep
// theirs in mathlib (`blend_mode_name`). Pure constants; any thread.
namespace core::model::document {

inline constexpr std::array<std::string_view, 4> kCanvasFormatNames = {"ByteColor", "FloatColor", "ByteChannel",
                                                                       "FloatChannel"};
/// The stored names of the domain usages' one table (`kDomainUsages`).
inline constexpr std::array<std::string_view, kDomainUsages.size()> kDomainUsageNames = [] {
  std::array<std::string_view, kDomainUsages.size()> names;
  for (std::size_t u = 0; u < names.size(); ++u) names[u] = kDomainUsages[u].stored;
  return names;
}();
/// The arms of a canvas storage, by pixel kind.
inline constexpr std::array<std::string_view, 4> kCanvasStorageNames = {"Rgba8", "Rgba32F", "R8", "R32F"};
/// The arms of a layer's domain storage, by `DomainStorage::Kind`.
inline constexpr std::array<std::string_view, 3> kDomainStorageNames = {"Disabled", "Constant", "Canvas"};

inline constexpr std::array<std::string_view, 2> kInterpolationModeNames = {"Nearest", "Linear"};
inline constexpr std::array<std::string_view, 2> kDisplayModeNames = {"CpuDeferred", "GpuForward"};
inline constexpr std::array<std::string_view, 2> kUvAspectRatioNames = {"ReferenceResolution", "Square"};

inline constexpr std::array<std::string_view, 2> kPanelDistributionNames = {"Single", "Split"};
inline constexpr std::array<std::string_view, 2> kPanelSplitDirectionNames = {"Horizontal", "Vertical"};
inline constexpr std::array<std::string_view, 3> kViewportSceneContentNames = {"Scene3d", "Uv2d", "ReferenceBoard"};
inline constexpr std::array<std::string_view, 3> kShadingModeNames = {"Flat", "Shaded", "Pbr"};
inline constexpr std::array<std::string_view, 2> kLightAnchorNames = {"Camera", "World"};
inline constexpr std::array<std::string_view, 3> kBackground3dNames = {"Default", "Color", "Environment"};
inline constexpr std::array<std::string_view, 2> kBackground2dNames = {"Default", "Color"};
/// Both variants carry one float.
inline constexpr std::array<std::string_view, 2> kProjectionTypeNames = {"Perspective", "Orthographic"};

inline constexpr std::array<std::string_view, 4> kImageFormatNames = {"Png", "Jpg", "Tiff", "Exr"};
inline constexpr std::array<std::string_view, 3> kChannelPolictyNames = {"SingleChannel", "RGBChannels",
                                                                         "RGBAChannels"};
inline constexpr std::array<std::string_view, 2> kLayerPolicyNames = {"AllLayers", "SingleLayer"};
inline constexpr std::array<std::string_view, 3> kResultionPolicyNames = {"TextureSet", "LargestLayer", "Override"};

/// The stored name of `value` from its table; an empty name for a number
/// past the table (which no value of the model holds).
template <typename Enum, std::size_t N>
constexpr std::string_view variant_name(const std::array<std::string_view, N>& names, Enum value) {
  auto i = static_cast<std::size_t>(value);
  return i < N ? names[i] : std::string_view{};
}

}  // namespace core::model::document
