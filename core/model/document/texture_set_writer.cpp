/*
 * Writes texture sets, layers, storages and canvases as nested maps and lists, each entry as a key
 * followed by its value. A map's entry count goes out before its entries, so every header count
 * must match what the function then writes. Many calls drop their status, because the encoder
 * keeps the first failure and the status returned at the end still reports it. Lists and page
 * loops return early, which spares walking the rest of the data after a failure. Names and entries
 * must stay in step with the readers of texture sets.
 */
#include "core/model/document/texture_set_writer.hpp"

#include "core/model/document/variant_names.hpp"
#include "core/model/document/writer_support.hpp"

namespace core::model::document {

using codec::EncodeStatus;
using codec::ValueEncoder;
using detail::status;

namespace {

// The entries of a texture set after its layers, in record order.
EncodeStatus write_reference_resolution_field(ValueEncoder& e, mathlib::UVec2 resolution) {
  e.write_key("reference_resolution");
  return detail::write_uvec2(e, resolution);
}

EncodeStatus write_padding_field(ValueEncoder& e, std::uint32_t padding) {
  e.write_key("padding");
  return e.write_unsigned(padding);
}

// Written only for a transparent set, so that an opaque set's record keeps
// its eight entries.
EncodeStatus write_transparent_field(ValueEncoder& e, bool transparent) {
  // Returns the encoder's status and not plain success, so that an earlier failure is not hidden
  // when nothing is written.
  if (!transparent) return status(e);
  return e.write_bool_field("transparent", true);
}

EncodeStatus write_interpolation_mode_field(ValueEncoder& e, TextureSetInterpolationMode mode) {
  e.write_key("interpolation_mode");
  return e.write_unit_variant(variant_name(kInterpolationModeNames, mode));
}

EncodeStatus write_display_mode_field(ValueEncoder& e, TextureSetDisplayMode mode) {
  e.write_key("display_mode");
  return e.write_unit_variant(variant_name(kDisplayModeNames, mode));
}

EncodeStatus write_uv_aspect_ratio_field(ValueEncoder& e, TextureSetUvAspectRatio ratio) {
  e.write_key("uv_aspect_ratio");
  return e.write_unit_variant(variant_name(kUvAspectRatioNames, ratio));
}

}  // namespace

EncodeStatus write_canvas_storage(ValueEncoder& e, const layer::CanvasStorage& canvas) {
  // The pixel kind is the key of a one-entry map and the three-entry record below is its value.
  // The reader needs the kind first, to know the pixel size when the pages arrive.
  e.write_variant_header(variant_name(kCanvasStorageNames, canvas.kind()));
  e.write_map_header(3);
  e.write_key("width");
  e.write_unsigned(canvas.width());
  e.write_key("height");
  e.write_unsigned(canvas.height());
  e.write_key("pages");
  detail::write_list_header(e, canvas.page_count());
  // A canvas of five pages gives a list header of 5 and then five byte strings. The bytes are only
  // viewed, so the canvas must not change during the write.
  for (std::size_t page = 0; page < canvas.page_count(); ++page) {
    auto bytes = canvas.page_bytes(page);
    if (auto p = e.write_byte_string({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}); !p)
      return p;
  }
  return e.end_sequence();
}

EncodeStatus write_domain_storage(ValueEncoder& e, const layer::DomainStorage& storage) {
  using Kind = layer::DomainStorage::Kind;
  switch (storage.kind()) {
    case Kind::Disabled:
      return e.write_unit_variant(variant_name(kDomainStorageNames, Kind::Disabled));
    case Kind::Constant: {
      // The kind has just been matched, which is what allows the dereference here and that of
      // `canvas()` below.
      const auto& c = *storage.constant_color();
      e.write_variant_header(variant_name(kDomainStorageNames, Kind::Constant));
      return e.write_color(c.r, c.g, c.b, c.a);
    }
    case Kind::Canvas:
      e.write_variant_header(variant_name(kDomainStorageNames, Kind::Canvas));
      return write_canvas_storage(e, *storage.canvas());
  }
  // Reached only by a kind outside the three enumerators; no value is written then.
  return status(e);
}

EncodeStatus write_canvas_layer(ValueEncoder& e, const layer::CanvasLayer& layer) {
  // Seven counts the keys, so the two numbers of "resolution" are one entry. A new field needs
  // this count raised and an entry in the reader's layer table.
  e.write_map_header(7);
  e.write_key("name");
  e.write_string(layer.name);
  e.write_bool_field("visible", layer.visible);
  e.write_float_field("blend_factor", layer.blend_factor);
  e.write_blend_mode_field(layer.blend_mode);
  e.write_key("resolution");
  e.write_sequence_header(2);
  e.write_signed(layer.resolution.x);
  e.write_signed(layer.resolution.y);
  e.write_key("domain_storages");
  if (auto storages = detail::write_list(e, layer.domain_storages, write_domain_storage); !storages) return storages;
  return e.write_bool_field("alpha_lock", layer.alpha_lock);
}

EncodeStatus write_canvas_layers(ValueEncoder& e, std::span<const layer::CanvasLayer> layers) {
  return detail::write_list(e, layers, write_canvas_layer);
}

EncodeStatus write_texture_set_record(ValueEncoder& e, const TextureSet& set) {
  // The condition must be the same as in `write_transparent_field`: eight entries are always
  // written, and a ninth when the set is transparent. If the two differed, a reader would take the
  // wrong number of entries for this record and lose its place in all that follows.
  e.write_map_header(set.transparent ? 9 : 8);
  e.write_key("name");
  e.write_string(set.name);
  e.write_key("active_layer_idx");
  detail::write_optional_index(e, set.active_layer_idx);
  e.write_key("layers");
  if (auto l = write_canvas_layers(e, set.layers); !l) return l;
  write_reference_resolution_field(e, set.reference_resolution);
  write_padding_field(e, set.padding);
  write_transparent_field(e, set.transparent);
  write_interpolation_mode_field(e, set.interpolation_mode);
  write_display_mode_field(e, set.display_mode);
  return write_uv_aspect_ratio_field(e, set.uv_aspect_ratio);
}

}  // namespace core::model::document
