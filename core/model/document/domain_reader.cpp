/*
 * Decodes the document's domains from the outside in: the container reads its mask and custom
 * domains, a domain reads its paint colours, and those read two picked colours. Each level fills a
 * local value through an indexed field callback and returns it only if its record succeeded. The
 * two records with a field that may be missing pass a second callback, which supplies the value
 * for it.
 */
#include "core/model/document/domain_reader.hpp"

#include "core/model/document/reader_support.hpp"
#include "core/model/document/value_readers.hpp"
#include "core/model/layer/picture_pixel.hpp"

namespace core::model::document {

using codec::DecodeResult;
using codec::DecodeStatus;
using codec::FieldPresence;
using codec::FieldSpec;
using codec::RecordShape;
using codec::ValueDecoder;
using detail::store;

namespace {

constexpr FieldSpec kContainerFields[] = {
    {"mask"}, {"custom"}, {"display_color_override", FieldPresence::Optional}};
constexpr RecordShape kContainerShape{"struct DomainContainer", "struct DomainContainer with 3 elements",
                                      kContainerFields};
// Callbacks get the position in this table as their index. The defaulted field stands last, so an
// array that ends after "paint_color" can still be read.
constexpr FieldSpec kDomainFields[] = {{"name"},         {"format"},      {"usage"},
                                       {"edit_enabled"}, {"paint_color"}, {"stochastic_dithering", FieldPresence::Defaulted}};
constexpr RecordShape kDomainShape{"struct Domain", "struct Domain with 6 elements", kDomainFields};
constexpr FieldSpec kPaintColorFields[] = {{"primary"}, {"secondary"}};
constexpr RecordShape kPaintColorShape{"struct PaintColor", "struct PaintColor with 2 elements", kPaintColorFields};
constexpr FieldSpec kPickedColorFields[] = {{"rgba"}, {"hsv"}, {"hsl"}};
constexpr RecordShape kPickedColorShape{"struct PickedColor", "struct PickedColor with 3 elements",
                                        kPickedColorFields};

}  // namespace

DecodeResult<mathlib::color::PickedColor> read_picked_color(ValueDecoder& d) {
  mathlib::color::PickedColor color;
  auto read = d.read_record(kPickedColorShape, [&](ValueDecoder& inner, std::size_t field) -> DecodeStatus {
    switch (field) {
      case 0: {
        // The colour the brush lays on canvases: made sound as a stored
        // texel is (finite, its alpha within [0, 1]).
        auto rgba = read_color(inner);
        if (!rgba) return std::unexpected(std::move(rgba.error()));
        // Only `rgba` is adjusted; `hsv` and `hsl` below keep the stored numbers, so they need not
        // match it exactly after an adjustment.
        color.rgba = layer::held_stored_color(*rgba);
        return {};
      }
      case 1: return store(read_f32_tuple3(inner), color.hsv);
      default: return store(read_f32_tuple3(inner), color.hsl);
    }
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return color;
}

DecodeResult<PaintColor> read_paint_color(ValueDecoder& d) {
  PaintColor colors;
  auto read = d.read_record(kPaintColorShape, [&](ValueDecoder& inner, std::size_t field) -> DecodeStatus {
    // The index picks the destination, 0 for `primary` and 1 for `secondary`. Each colour is read
    // through the tracked helper, so the two are stamped separately.
    return detail::read_tracked_into(inner, field == 0 ? colors.primary : colors.secondary, read_picked_color);
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return colors;
}

DecodeResult<Domain> read_domain(ValueDecoder& d) {
  Domain domain;
  auto read = d.read_record(
      kDomainShape,
      [&](ValueDecoder& inner, std::size_t field) -> DecodeStatus {
        switch (field) {
          case 0: return store(read_shared_text(inner), domain.name);
          // The stored name is looked up in the shape's list of variants and turned into the enum
          // value; an error leaves the record read at once, as with the other fields.
          case 1: return store(detail::read_unit_enum<CanvasFormat>(inner, detail::kCanvasFormatShape), domain.format);
          case 2: return store(detail::read_unit_enum<DomainUsage>(inner, detail::kDomainUsageShape), domain.usage);
          case 3: return store(inner.read_bool(), domain.edit_enabled);
          case 4: {
            auto colors = read_paint_color(inner);
            if (!colors) return std::unexpected(std::move(colors.error()));
            // The colours are decoded in full before the cell is built around them, so a failed
            // read leaves no half-filled cell in the domain.
            domain.paint_color = BorrowCell<PaintColor>(std::move(*colors));
            return {};
          }
          default: return store(inner.read_bool(), domain.stochastic_dithering);
        }
      },
      [&](std::size_t) { domain.stochastic_dithering = true; });
  if (!read) return std::unexpected(std::move(read.error()));
  return domain;
}

DecodeResult<DomainContainer> read_domain_container(ValueDecoder& d) {
  DomainContainer domains;
  auto read = d.read_record(
      kContainerShape,
      [&](ValueDecoder& inner, std::size_t field) -> DecodeStatus {
        switch (field) {
          case 0: return store(read_domain(inner), domains.mask);
          case 1: return store(detail::read_list_of<Domain>(inner, read_domain), domains.custom);
          // Reads either nil or an index. The custom list may come later in a map than this key,
          // so the index cannot be checked against it at this point.
          default: return store(read_optional_index(inner), domains.display_color_override);
        }
      },
      [&](std::size_t) { domains.display_color_override.reset(); });
  if (!read) return std::unexpected(std::move(read.error()));
  return domains;
}

}  // namespace core::model::document
