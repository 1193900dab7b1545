#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "application/tracked/tracked.hpp"
#include "core/model/object_serial.hpp"
#include "core/model/shared_text.hpp"
#include "mathlib/color/picked_color.hpp"
#include "support/borrow_cell.hpp"

// The document's material channels ("domains"): each names a pixel format
// and a usage, and each layer of every texture set keeps one storage per
// domain, in the container's order.
namespace core::model {

using application::tracked::Tracked;
using support::BorrowCell;

/// The pixel format of a domain; its canvases use the paired pixel kind
/// (ByteColor Rgba8, FloatColor Rgba32F, ByteChannel R8, FloatChannel R32F).
/// The numbers are stable: documents and editor actions carry them.
enum class CanvasFormat : std::uint8_t { ByteColor = 0, FloatColor = 1, ByteChannel = 2, FloatChannel = 3 };

/// Whether `format` holds colour with its coverage (ByteColor, FloatColor),
/// rather than one value per pixel (ByteChannel, FloatChannel), which
/// covers whatever lies below wherever it is stored. Pure; any thread.
constexpr bool is_color_format(CanvasFormat format) {
  return format == CanvasFormat::ByteColor || format == CanvasFormat::FloatColor;
}

/// What a domain means to the renderer and to export. Stable numbers.
enum class DomainUsage : std::uint8_t {
  LayerMask = 0,
  Color = 1,
  Bump = 2,
  Albedo = 3,
  Metalness = 4,
  Roughness = 5,
};

/// The two names of a usage: the variant name a document stores and the
/// name the interface shows. The shown names are fixed words, the same in
/// every language, because the export profile and the channel lists match
/// domains by them.
struct DomainUsageNames {
  std::string_view stored;
  std::string_view shown;
};

/// Every usage's names, by usage number: the one table that the document's
/// variant names and the interface read.
inline constexpr std::array<DomainUsageNames, 6> kDomainUsages = {{
    {"LayerMask", "Layer Mask"},
    {"Color", "Color"},
    {"Bump", "Bump"},
    {"Albedo", "Albedo"},
    {"Metalness", "Metalness"},
    {"Roughness", "Roughness"},
}};

/// The name the interface shows for `usage` ("Layer Mask", "Color", "Bump",
/// "Albedo", "Metalness", "Roughness"); empty for a number that names no
/// usage (as a document's variant name of one is), so that no other usage's
/// name stands in for it. The editor and the readers refuse such numbers,
/// so no model holds one. Pure; any thread.
std::string_view domain_usage_display_name(DomainUsage usage);

/// The two paint colours of a domain, each with its change stamp.
struct PaintColor {
  Tracked<mathlib::color::PickedColor> primary;
  Tracked<mathlib::color::PickedColor> secondary;

  /// Opaque white primary, opaque black secondary, fresh stamps.
  static PaintColor make_default();

  friend bool operator==(const PaintColor&, const PaintColor&) = default;
};

/// One material channel of the document. Fields in stored order.
struct Domain {
  SharedText name;
  CanvasFormat format = CanvasFormat::ByteColor;
  DomainUsage usage = DomainUsage::Color;
  bool edit_enabled = false;
  /// Read by the interface while the editor may change it, hence the cell.
  BorrowCell<PaintColor> paint_color{PaintColor::make_default()};
  bool stochastic_dithering = true;
  /// Run-time identity, never stored.
  ObjectSerial serial;

  /// A domain named `name` with that format and usage, editing off,
  /// stochastic dithering on, a white primary and a black secondary paint
  /// colour with fresh stamps. Any thread.
  static Domain make(std::string_view name, CanvasFormat format, DomainUsage usage);

  friend bool operator==(const Domain&, const Domain&) = default;
};

/// The document's domains. A domain index counts the mask as 0 and the
/// custom domains from 1; the same index picks a layer's storage.
struct DomainContainer {
  /// The layer-mask domain: "Mask", ByteChannel, LayerMask.
  Domain mask = Domain::make("Mask", CanvasFormat::ByteChannel, DomainUsage::LayerMask);
  std::vector<Domain> custom;
  /// A domain index that the viewports' display and picking take as the
  /// colour channel instead of the usual one.
  std::optional<std::size_t> display_color_override;

  /// 1 + the number of custom domains.
  std::size_t count() const { return 1 + custom.size(); }
  /// The domain at `index`, or null past the last one.
  const Domain* domain(std::size_t index) const;
  Domain* domain(std::size_t index);

  /// Four optional domain indices, in this order: the first domain whose
  /// usage is Color or Albedo, the first Metalness, the first Roughness, the
  /// first Bump domain (searching the mask, then the custom domains). While
  /// `display_color_override` names an existing domain, the colour is that
  /// domain, metalness and roughness are none and the bump is found as
  /// usual: the viewports then show that one channel alone.
  std::array<std::optional<std::size_t>, 4> find_usage_slots() const;
  /// The first domain whose usage is Color or Albedo (the mask, then the
  /// custom domains), whatever `display_color_override` says: the domain new
  /// colour pictures and paint go to.
  std::optional<std::size_t> first_color_domain() const;

  friend bool operator==(const DomainContainer&, const DomainContainer&) = default;
};

}  // namespace core::model
