#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "application/tracked/tracked.hpp"
#include "core/model/codec/tracked_field.hpp"
#include "core/model/codec/value_decoder.hpp"
#include "core/model/document/variant_names.hpp"

// Small pieces that the record readers of the document share: the reading
// tables of the model's enums, and the steps that move a read value into its
// field. Internal to core/model/document.
//
// Every step reads exactly one value with the decoder it is given and either
// stores it or passes the first failure up unchanged; nothing is stored on a
// failure.
namespace core::model::document::detail {

using application::tracked::Tracked;
using codec::DecodeResult;
using codec::DecodeStatus;
using codec::EnumShape;
using codec::ValueDecoder;

// ---- enum tables (expected text, names in index order) ---------------------

inline constexpr EnumShape kCanvasFormatShape{"enum CanvasFormat", kCanvasFormatNames};
inline constexpr EnumShape kDomainUsageShape{"enum DomainUsage", kDomainUsageNames};
/// "Constant" (a Color) and "Canvas" (a CanvasStorage) carry a value.
inline constexpr EnumShape kDomainStorageShape{"enum DomainStorage", kDomainStorageNames, 0b110};
/// Every arm carries its CanvasData.
inline constexpr EnumShape kCanvasStorageShape{"enum CanvasStorage", kCanvasStorageNames, 0b1111};
inline constexpr EnumShape kInterpolationModeShape{"enum TextureSetInterpolationMode", kInterpolationModeNames};
inline constexpr EnumShape kDisplayModeShape{"enum TextureSetDisplayMode", kDisplayModeNames};
inline constexpr EnumShape kUvAspectRatioShape{"enum TextureSetUvAspectRatio", kUvAspectRatioNames};
inline constexpr EnumShape kPanelDistributionShape{"enum PanelDistribution", kPanelDistributionNames};
inline constexpr EnumShape kPanelSplitDirectionShape{"enum PanelSplitDirection", kPanelSplitDirectionNames};
inline constexpr EnumShape kViewportSceneContentShape{"enum ViewportSceneContent", kViewportSceneContentNames};
inline constexpr EnumShape kShadingModeShape{"enum ShadingMode", kShadingModeNames};
inline constexpr EnumShape kLightAnchorShape{"enum LightAnchor", kLightAnchorNames};
inline constexpr EnumShape kBackground3dShape{"enum Background3d", kBackground3dNames};
inline constexpr EnumShape kBackground2dShape{"enum Background2d", kBackground2dNames};
/// Both arms carry one float.
inline constexpr EnumShape kProjectionTypeShape{"enum ProjectionType", kProjectionTypeNames, 0b11};
inline constexpr EnumShape kImageFormatShape{"enum ImageFormat", kImageFormatNames};
inline constexpr EnumShape kChannelPolicyShape{"enum ChannelPolicty", kChannelPolictyNames};
inline constexpr EnumShape kLayerPolicyShape{"enum LayerPolicy", kLayerPolicyNames};
inline constexpr EnumShape kResolutionPolicyShape{"enum ResultionPolicy", kResultionPolicyNames};

// ---- storing read values ---------------------------------------------------

/// Moves a read value into `out`, or passes the failure up.
template <typename T, typename U>
DecodeStatus store(DecodeResult<T>&& read, U& out) {
  if (!read) return std::unexpected(std::move(read.error()));
  out = std::move(*read);
  return {};
}

/// An enum whose variants carry nothing, as `E` (whose numbers are the
/// variant indices).
template <typename E>
DecodeResult<E> read_unit_enum(ValueDecoder& d, const EnumShape& shape) {
  auto index = d.read_enum(shape);
  if (!index) return std::unexpected(std::move(index.error()));
  return static_cast<E>(*index);
}

/// A stamped field: the value, then a fresh stamp (stamps follow the order
/// in which values are completed).
template <typename T, typename Read>
DecodeStatus read_tracked_into(ValueDecoder& d, Tracked<T>& out, Read&& read) {
  return store(codec::read_tracked(d, std::forward<Read>(read)), out);
}

/// A stamped enum field (see `read_tracked_into`).
template <typename E>
DecodeStatus read_tracked_enum(ValueDecoder& d, const EnumShape& shape, Tracked<E>& out) {
  return read_tracked_into(d, out, [&](ValueDecoder& inner) { return read_unit_enum<E>(inner, shape); });
}

/// A field of a record whose stamps were drawn when the record began: the
/// value replaces the default and the stamp stays.
template <typename T, typename Read>
DecodeStatus overwrite_tracked(ValueDecoder& d, Tracked<T>& out, Read&& read) {
  auto value = read(d);
  if (!value) return std::unexpected(std::move(value.error()));
  out.overwrite(std::move(*value));
  return {};
}

/// An optional value: nil gives none; anything else is read by `read`.
template <typename T, typename Read>
DecodeStatus read_optional_into(ValueDecoder& d, std::optional<T>& out, Read&& read) {
  auto present = d.read_option_present();
  if (!present) return std::unexpected(std::move(present.error()));
  if (!*present) {
    out.reset();
    return {};
  }
  auto value = read(d);
  if (!value) return std::unexpected(std::move(value.error()));
  out = std::move(*value);
  return {};
}

/// A list ("a sequence"): each element read by `read_one` (a callable giving
/// DecodeResult<T>) and appended; room for at most 1 MiB of elements is made
/// before they arrive.
template <typename T, typename ReadOne>
DecodeResult<std::vector<T>> read_list_of(ValueDecoder& d, ReadOne&& read_one) {
  std::vector<T> items;
  auto read = d.read_list(
      "a sequence", sizeof(T),
      [&](ValueDecoder& inner) -> DecodeStatus {
        auto item = read_one(inner);
        if (!item) return std::unexpected(std::move(item.error()));
        items.push_back(std::move(*item));
        return {};
      },
      [&](std::size_t n) { items.reserve(n); });
  if (!read) return std::unexpected(std::move(read.error()));
  return items;
}

}  // namespace core::model::document::detail
