/*
 * Builds texture sets from a decoder, from the outside in: a list of sets, each set's layers, each
 * layer's storage per domain and the canvas inside a storage. The same decoder is handed down
 * through the readers, and each fills a local value that it returns only when the whole value has
 * been read, so a failure leaves nothing half-built. Records are read by a shape and a callback
 * that switches on the field's index in the shape's table. Values that would spoil compositing
 * (blend factor, constant colour, canvas pixels) are corrected on the way in.
 */
#include "core/model/document/texture_set_reader.hpp"

#include <limits>
#include <optional>

#include "core/model/codec/blend_mode_codec.hpp"
#include "core/model/document/reader_support.hpp"
#include "core/model/document/value_readers.hpp"
#include "core/model/layer/picture_pixel.hpp"
#include "mathlib/utils/finite.hpp"

namespace core::model::document {

using codec::DecodeResult;
using codec::DecodeStatus;
using codec::FieldPresence;
using codec::FieldSpec;
using codec::MessagePackDecodeError;
using codec::RecordShape;
using codec::ValueDecoder;
using detail::store;
using layer::CanvasLayer;
using layer::CanvasStorage;
using layer::DomainStorage;
using layer::PixelKind;

namespace {

constexpr auto kDefaulted = FieldPresence::Defaulted;

// The position in this table is the field index that both switches in `read_texture_set` use:
// "name" is 0, "transparent" 5, "uv_aspect_ratio" 8. Moving or inserting an entry means
// renumbering the cases of both, and the "9 elements" in the shape's text.
constexpr FieldSpec kTextureSetFields[] = {
    {"name"},    {"active_layer_idx", FieldPresence::Optional}, {"layers"}, {"reference_resolution"},
    {"padding"}, {"transparent", kDefaulted}, {"interpolation_mode", kDefaulted},
    {"display_mode", kDefaulted}, {"uv_aspect_ratio", kDefaulted},
};
constexpr RecordShape kTextureSetShape{"struct TextureSet", "struct TextureSet with 9 elements", kTextureSetFields};
// Indices 0 to 6 for the switch in `read_canvas_layer`. "alpha_lock" is the one field that may be
// left out, which is why the callback for missing fields there ignores the index it is given. A
// second defaulted field would need a switch.
constexpr FieldSpec kLayerFields[] = {{"name"},       {"visible"},         {"blend_factor"},         {"blend_mode"},
                                      {"resolution"}, {"domain_storages"}, {"alpha_lock", kDefaulted}};
constexpr RecordShape kLayerShape{"struct CanvasLayer", "struct CanvasLayer with 7 elements", kLayerFields};
constexpr FieldSpec kCanvasDataFields[] = {{"width"}, {"height"}, {"pages"}};
constexpr RecordShape kCanvasDataShape{"struct CanvasData", "struct CanvasData with 3 elements", kCanvasDataFields};

// A canvas as stored, before its pages become a canvas.
struct StoredCanvas {
  // Kept as the unsigned 64-bit numbers that were read; nothing checks their range before
  // `make_canvas`.
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::vector<layer::PageBytes> pages;
};

// A page's block as the place its byte string is read into.
class PageTarget final : public codec::ByteArrayTarget {
 public:
  // Keeps a reference, so the page must outlive the target. The bytes go straight into the page's
  // own block, with no buffer in between.
  explicit PageTarget(layer::PageBytes& page) : page_(page) {}
  std::uint8_t* grow(std::size_t size, std::size_t) override { return page_.resize(size); }

 private:
  layer::PageBytes& page_;
};

// Reads one byte string into a new page and checks only that it holds whole pixels. With a pixel
// size of 16, 48 bytes pass and 40 fail, since 8 are left over; an empty page passes too. Whether
// the page suits the canvas is settled later, in `make_canvas`.
DecodeResult<layer::PageBytes> read_page(ValueDecoder& d, std::size_t pixel_size) {
  layer::PageBytes page;
  PageTarget target(page);
  auto n = d.read_byte_array_into(target);
  if (!n) return std::unexpected(std::move(n.error()));
  if (*n % pixel_size != 0)
    return std::unexpected(MessagePackDecodeError::custom("page byte length not aligned to element size"));
  return page;
}

// Gathers the three fields without comparing them; the size and the pages meet first in
// `make_canvas`, once the record is complete. The pixel kind comes from the enclosing enum and is
// needed here just for the page alignment check.
DecodeResult<StoredCanvas> read_canvas_data(ValueDecoder& d, PixelKind kind) {
  StoredCanvas canvas;
  const std::size_t pixel_size = layer::bytes_per_pixel(kind);
  auto read = d.read_record(kCanvasDataShape, [&](ValueDecoder& inner, std::size_t field) -> DecodeStatus {
    switch (field) {
      case 0: return store(inner.read_usize(), canvas.width);
      case 1: return store(inner.read_usize(), canvas.height);
      default:
        return inner.read_list(
            "a sequence of byte arrays", sizeof(layer::PageBytes),
            [&](ValueDecoder& element) -> DecodeStatus {
              auto page = read_page(element, pixel_size);
              if (!page) return std::unexpected(std::move(page.error()));
              canvas.pages.push_back(std::move(*page));
              return {};
            },
            [&](std::size_t n) { canvas.pages.reserve(n); });
    }
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return canvas;
}

// Running out of memory is reported as a read failure and not as a fault of the data, so that a
// caller can tell the two apart. Other kinds keep the canvas's own message.
MessagePackDecodeError canvas_error(layer::CanvasError error) {
  if (error.kind == layer::CanvasError::Kind::OutOfMemory)
    return MessagePackDecodeError::data_read(codec::out_of_memory_error());
  return MessagePackDecodeError::custom(std::string(error.message()));
}

// The stored pages become the canvas's own, without a copy. They must be
// exactly those of a `width` x `height` canvas, so its size is always backed
// by bytes that were read, never by an announced number alone. Their pixels
// are made sound as they are taken (`hold_stored_pixels`): a document saved
// with a NaN, an infinity or an alpha past [0, 1] (by an earlier version, by
// a fault, by hand) reopens with finite samples that composite as any
// painted texel does.
DecodeResult<CanvasStorage> make_canvas(PixelKind kind, StoredCanvas&& stored) {
  // This check must come before the casts to signed below: a width of 2^63 would otherwise turn
  // into a negative number. The largest signed value itself passes here and is left to
  // `from_pages` to judge.
  constexpr auto kMaxSide = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (stored.width > kMaxSide || stored.height > kMaxSide)
    return std::unexpected(canvas_error({layer::CanvasError::Kind::TooLarge}));
  auto canvas = layer::Canvas::from_pages(kind, static_cast<std::int64_t>(stored.width),
                                          static_cast<std::int64_t>(stored.height), std::move(stored.pages));
  if (!canvas) return std::unexpected(canvas_error(canvas.error()));
  // Runs after `from_pages` has accepted the pages, so it works in place on memory the canvas
  // already owns.
  for (std::size_t p = 0; p < canvas->page_count(); ++p) layer::hold_stored_pixels(kind, canvas->page_bytes_mut(p));
  return std::move(*canvas);
}

}  // namespace

// The variant's index is cast straight to `PixelKind`, both for the pixel size and for the canvas,
// so the variants of `kCanvasStorageShape` must stand in the order of the enumerators.
DecodeResult<CanvasStorage> read_canvas_storage(ValueDecoder& d) {
  std::optional<StoredCanvas> stored;
  auto kind = d.read_enum(detail::kCanvasStorageShape, [&](ValueDecoder& inner, std::size_t variant) -> DecodeStatus {
    return store(read_canvas_data(inner, static_cast<PixelKind>(variant)), stored);
  });
  // Must stay ahead of the dereference of `stored`, which is filled only by the callback and stays
  // empty when the canvas data fails to read.
  if (!kind) return std::unexpected(std::move(kind.error()));
  return make_canvas(static_cast<PixelKind>(*kind), std::move(*stored));
}

DecodeResult<DomainStorage> read_domain_storage(ValueDecoder& d) {
  DomainStorage storage;
  // A variant other than Constant that reaches this callback is read as a canvas, so a new variant
  // with a value of its own needs its own branch here. When the callback assigns nothing,
  // `storage` keeps its default-constructed state.
  auto kind = d.read_enum(detail::kDomainStorageShape, [&](ValueDecoder& inner, std::size_t variant) -> DecodeStatus {
    if (variant == static_cast<std::size_t>(DomainStorage::Kind::Constant)) {
      auto color = read_color(inner);
      if (!color) return std::unexpected(std::move(color.error()));
      storage = DomainStorage::constant(layer::held_stored_color(*color));
      return {};
    }
    auto canvas = read_canvas_storage(inner);
    if (!canvas) return std::unexpected(std::move(canvas.error()));
    storage = DomainStorage::canvas(std::move(*canvas));
    return {};
  });
  if (!kind) return std::unexpected(std::move(kind.error()));
  return storage;
}

DecodeResult<CanvasLayer> read_canvas_layer(ValueDecoder& d) {
  CanvasLayer layer;
  auto read = d.read_record(
      kLayerShape,
      [&](ValueDecoder& inner, std::size_t field) -> DecodeStatus {
        switch (field) {
          case 0: return store(inner.read_string(), layer.name);
          case 1: return store(inner.read_bool(), layer.visible);
          case 2: {
            // An opacity outside [0, 1] (or NaN) from an earlier version or
            // a damaged file would take the layers below away.
            auto factor = inner.read_f32();
            // Only a number that was read is held; a failed read goes on to `store` untouched,
            // which passes its error up.
            if (factor) *factor = mathlib::held_unit(*factor);
            return store(std::move(factor), layer.blend_factor);
          }
          case 3: return store(codec::read_blend_mode(inner), layer.blend_mode);
          case 4: return store(read_ivec2(inner), layer.resolution);
          case 5: return store(detail::read_list_of<DomainStorage>(inner, read_domain_storage), layer.domain_storages);
          default: return store(inner.read_bool(), layer.alpha_lock);
        }
      },
      [&](std::size_t) { layer.alpha_lock = false; });
  if (!read) return std::unexpected(std::move(read.error()));
  return layer;
}

DecodeResult<std::vector<CanvasLayer>> read_canvas_layers(ValueDecoder& d) {
  return detail::read_list_of<CanvasLayer>(d, read_canvas_layer);
}

DecodeResult<TextureSet> read_texture_set(ValueDecoder& d) {
  TextureSet set;
  // The first callback takes the fields that are present, the second those left out. Both get
  // indices into `kTextureSetFields`, and the second needs cases only for the fields not required:
  // 1, 5, 6, 7 and 8.
  auto read = d.read_record(
      kTextureSetShape,
      [&](ValueDecoder& inner, std::size_t field) -> DecodeStatus {
        switch (field) {
          case 0: return store(inner.read_string(), set.name);
          case 1: return store(read_optional_index(inner), set.active_layer_idx);
          case 2: return store(read_canvas_layers(inner), set.layers);
          case 3: return store(read_uvec2(inner), set.reference_resolution);
          case 4: return store(inner.read_u32(), set.padding);
          case 5: return store(inner.read_bool(), set.transparent);
          case 6:
            return store(detail::read_unit_enum<TextureSetInterpolationMode>(inner, detail::kInterpolationModeShape),
                         set.interpolation_mode);
          case 7:
            return store(detail::read_unit_enum<TextureSetDisplayMode>(inner, detail::kDisplayModeShape),
                         set.display_mode);
          default:
            return store(detail::read_unit_enum<TextureSetUvAspectRatio>(inner, detail::kUvAspectRatioShape),
                         set.uv_aspect_ratio);
        }
      },
      [&](std::size_t field) {
        // Defaults of the fields left out; a missing active layer is none.
        switch (field) {
          case 1: set.active_layer_idx.reset(); break;
          // The writer leaves this entry out for an opaque set, so this default is what brings an
          // opaque set back as it was saved.
          case 5: set.transparent = false; break;
          case 6: set.interpolation_mode = TextureSetInterpolationMode::Nearest; break;
          case 7: set.display_mode = TextureSetDisplayMode::CpuDeferred; break;
          // Stands for index 8, the last field that may be missing. A further defaulted field
          // would fall in here unless it gets its own case.
          default: set.uv_aspect_ratio = TextureSetUvAspectRatio::ReferenceResolution; break;
        }
      });
  if (!read) return std::unexpected(std::move(read.error()));
  return set;
}

DecodeResult<std::vector<TextureSet>> read_texture_sets(ValueDecoder& d) {
  return detail::read_list_of<TextureSet>(d, read_texture_set);
}

}  // namespace core::model::document
