/*
 * Decodes a MessagePack snapshot into domains, texture sets with their canvas layers, and the
 * export profile. Each read function describes a record by a table of field names and receives the
 * position of the current field in that table, so the order of the table and the branches that use
 * the index must change together. Errors travel upwards as DecodeStatus and end the read at the
 * first failure. The restore collects its parts in local objects and moves them into the model
 * only after the whole record was read.
 */
#include "snapshot_readers_stand_in.hpp"

#include <array>
#include <span>
#include <string_view>

#include "core/model/codec/snapshot_decoder.hpp"
#include "core/model/document/export_profile_reader.hpp"
#include "core/model/document/variant_names.hpp"
#include "core/model/model.hpp"
#include "filesys/persistent_file.hpp"

namespace editor_test {

namespace codec = core::model::codec;
namespace doc = core::model::document;
using codec::DecodeResult;
using codec::DecodeStatus;
using codec::EnumShape;
using codec::FieldPresence;
using codec::FieldSpec;
using codec::RecordShape;
using codec::ValueDecoder;
using core::model::layer::CanvasLayer;
using core::model::layer::CanvasStorage;
using core::model::layer::Color;
using core::model::layer::DomainStorage;

namespace {

// Joins the two result styles: readers that return a value and callbacks that return only a
// status. On an error, out is left untouched.
template <typename T>
DecodeStatus into(DecodeResult<T> result, T& out) {
  if (!result) return std::unexpected(std::move(result.error()));
  out = std::move(*result);
  return {};
}

// For rules checked here and not by the decoder, such as a page count that does not fit the canvas
// size.
DecodeStatus fail(std::string_view text) {
  return std::unexpected(codec::MessagePackDecodeError::custom(std::string(text)));
}

// The position of a name in the table is cast straight to the enum, so names must list the
// enumerators in order of their values, starting at 0 and without gaps.
template <typename Enum, std::size_t N>
DecodeStatus read_unit_enum(ValueDecoder& d, std::string_view expected, const std::array<std::string_view, N>& names,
                            Enum& out) {
  const EnumShape shape{expected, names};
  auto index = d.read_enum(shape);
  if (!index) return std::unexpected(std::move(index.error()));
  out = static_cast<Enum>(*index);
  return {};
}

DecodeStatus read_optional_index(ValueDecoder& d, std::optional<std::size_t>& out) {
  auto present = d.read_option_present();
  if (!present) return std::unexpected(std::move(present.error()));
  // Cleared before the presence flag is used, so a stored none overwrites an index that out held
  // before.
  out.reset();
  if (!*present) return {};
  auto v = d.read_usize();
  if (!v) return std::unexpected(std::move(v.error()));
  out = *v;
  return {};
}

DecodeStatus read_color(ValueDecoder& d, Color& out) {
  static constexpr FieldSpec kFields[] = {{"r"}, {"g"}, {"b"}, {"a"}};
  static constexpr RecordShape kShape{"struct Color", "struct Color with 4 elements", kFields};
  return d.read_record(kShape, [&](ValueDecoder& inner, std::size_t i) -> DecodeStatus {
    // Indexed by field position, so this order has to match the order of kFields.
    float* channels[] = {&out.r, &out.g, &out.b, &out.a};
    return into(inner.read_f32(), *channels[i]);
  });
}

DecodeStatus read_vec3(ValueDecoder& d, mathlib::Vec3& out) {
  return d.read_fixed_array("an array of length 3", 3, [&](ValueDecoder& inner, std::size_t i) -> DecodeStatus {
    // An array has no field names, so the position alone decides the component: 0 is x, 1 is y and
    // 2 is z.
    float* parts[] = {&out.x, &out.y, &out.z};
    return into(inner.read_f32(), *parts[i]);
  });
}

// ---- layers ----------------------------------------------------------------

DecodeStatus read_canvas(ValueDecoder& d, core::model::layer::PixelKind kind, CanvasStorage& out) {
  static constexpr FieldSpec kFields[] = {{"width"}, {"height"}, {"pages"}};
  static constexpr RecordShape kShape{"struct CanvasData", "struct CanvasData with 3 elements", kFields};
  // Size and pages are collected first, because the canvas can be created only when both sides are
  // known and the pages can be checked only against a finished canvas.
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::vector<std::vector<std::uint8_t>> pages;
  auto read = d.read_record(kShape, [&](ValueDecoder& inner, std::size_t i) -> DecodeStatus {
    if (i == 0) return into(inner.read_u64(), width);
    if (i == 1) return into(inner.read_u64(), height);
    return inner.read_list("a sequence", sizeof(std::vector<std::uint8_t>), [&](ValueDecoder& page) -> DecodeStatus {
      // The empty page is added first and then filled in place. A failed read leaves it in the
      // local list, which is dropped with the error.
      pages.emplace_back();
      return into(page.read_byte_array(), pages.back());
    });
  });
  if (!read) return read;
  // Checked before the casts below: an unsigned 64-bit value could otherwise turn negative as a
  // signed one, and a huge size would reach the allocation.
  if (width > 65536 || height > 65536) return fail("canvas too large for the stand-in");
  auto canvas = core::model::layer::Canvas::create(kind, static_cast<std::int64_t>(width),
                                                   static_cast<std::int64_t>(height));
  // The canvas works out its number of pages from its kind and size. Requiring the same number
  // from the file keeps the index p valid on both sides of the loop.
  if (!canvas || canvas->page_count() != pages.size()) return fail("canvas pages do not match its size");
  for (std::size_t p = 0; p < pages.size(); ++p) {
    auto bytes = canvas->page_bytes_mut(p);
    // The copy length is taken from the canvas, so a shorter page would be read past its end and a
    // longer one would be cut off.
    if (bytes.size() != pages[p].size()) return fail("canvas page of the wrong length");
    std::memcpy(bytes.data(), pages[p].data(), bytes.size());
  }
  // Reached only when all pages fit, so a failed read never leaves a half-filled canvas in out.
  out = std::move(*canvas);
  return {};
}

DecodeStatus read_domain_storage(ValueDecoder& d, DomainStorage& out) {
  // The mask 0b110 has bits 1 and 2 set, the two variants whose payload the callback reads: 1 is a
  // constant colour and 2 a canvas. Variant 0 carries no data and is handled after the call.
  const EnumShape shape{"enum DomainStorage", doc::kDomainStorageNames, 0b110};
  auto index = d.read_enum(shape, [&](ValueDecoder& payload, std::size_t variant) -> DecodeStatus {
    if (variant == 1) {
      Color c;
      if (auto r = read_color(payload, c); !r) return r;
      out = DomainStorage::constant(c);
      return {};
    }
    // All four canvas variants carry data, hence four set bits. The variant number becomes the
    // PixelKind, so the name table has to follow the order of that enum.
    const EnumShape canvas_shape{"enum CanvasStorage", doc::kCanvasStorageNames, 0b1111};
    CanvasStorage canvas;
    auto kind = payload.read_enum(canvas_shape, [&](ValueDecoder& data, std::size_t k) -> DecodeStatus {
      return read_canvas(data, static_cast<core::model::layer::PixelKind>(k), canvas);
    });
    if (!kind) return std::unexpected(std::move(kind.error()));
    out = DomainStorage::canvas(std::move(canvas));
    return {};
  });
  if (!index) return std::unexpected(std::move(index.error()));
  // Needed even though a new storage may already be disabled, as out can hold something else on
  // entry.
  if (*index == 0) out = DomainStorage::disabled();
  return {};
}

DecodeStatus read_canvas_layer(ValueDecoder& d, CanvasLayer& layer) {
  static constexpr FieldSpec kFields[] = {{"name"},       {"visible"},         {"blend_factor"}, {"blend_mode"},
                                          {"resolution"}, {"domain_storages"}, {"alpha_lock"}};
  static constexpr RecordShape kShape{"struct CanvasLayer", "struct CanvasLayer with 7 elements", kFields};
  // Built at compile time from the blend mode names themselves, so a name's position equals its
  // enum value and a new mode is picked up without editing a second list.
  static constexpr auto kBlendNames = [] {
    std::array<std::string_view, mathlib::color::kBlendModeCount> names{};
    for (std::size_t i = 0; i < names.size(); ++i)
      names[i] = mathlib::color::blend_mode_name(static_cast<mathlib::color::BlendMode>(i));
    return names;
  }();
  return d.read_record(kShape, [&](ValueDecoder& inner, std::size_t i) -> DecodeStatus {
    switch (i) {
      case 0: return into(inner.read_string(), layer.name);
      case 1: return into(inner.read_bool(), layer.visible);
      case 2: return into(inner.read_f32(), layer.blend_factor);
      case 3: return read_unit_enum(inner, "enum BlendMode", kBlendNames, layer.blend_mode);
      case 4:
        // The resolution is stored as a pair without names, x first and then y.
        return inner.read_fixed_array("a tuple of size 2", 2, [&](ValueDecoder& side, std::size_t k) -> DecodeStatus {
          return into(side.read_i32(), k == 0 ? layer.resolution.x : layer.resolution.y);
        });
      case 5:
        return inner.read_list("a sequence", sizeof(DomainStorage), [&](ValueDecoder& s) -> DecodeStatus {
          // Storages are appended and not replaced, so the layer passed in should start with an
          // empty list, as the new ones from read_layers do. Their order is kept because it ties
          // each storage to its domain.
          layer.domain_storages.emplace_back();
          return read_domain_storage(s, layer.domain_storages.back());
        });
      default: return into(inner.read_bool(), layer.alpha_lock);
    }
  });
}

DecodeResult<std::vector<CanvasLayer>> read_layers(ValueDecoder& d) {
  std::vector<CanvasLayer> layers;
  auto read = d.read_list("a sequence", sizeof(CanvasLayer), [&](ValueDecoder& inner) -> DecodeStatus {
    // Growing the vector may move earlier layers, so the reference from back() is used only for
    // the element being read and never kept. On an error the layers read so far are discarded.
    layers.emplace_back();
    return read_canvas_layer(inner, layers.back());
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return layers;
}

// ---- domains and texture sets ------------------------------------------------

DecodeStatus read_picked_color(ValueDecoder& d, mathlib::color::PickedColor& out) {
  static constexpr FieldSpec kFields[] = {{"rgba"}, {"hsv"}, {"hsl"}};
  static constexpr RecordShape kShape{"struct PickedColor", "struct PickedColor with 3 elements", kFields};
  return d.read_record(kShape, [&](ValueDecoder& inner, std::size_t i) -> DecodeStatus {
    // All three forms are read as stored instead of deriving HSV and HSL from the RGBA value. A
    // grey, for example, has no hue of its own, so a hue kept in the file could not be worked out
    // again.
    if (i == 0) return read_color(inner, out.rgba);
    return read_vec3(inner, i == 1 ? out.hsv : out.hsl);
  });
}

DecodeStatus read_domain(ValueDecoder& d, core::model::Domain& domain) {
  static constexpr FieldSpec kFields[] = {{"name"},         {"format"},      {"usage"},
                                          {"edit_enabled"}, {"paint_color"}, {"stochastic_dithering"}};
  static constexpr RecordShape kShape{"struct Domain", "struct Domain with 6 elements", kFields};
  return d.read_record(kShape, [&](ValueDecoder& inner, std::size_t i) -> DecodeStatus {
    switch (i) {
      case 0: {
        // The text is decoded into a plain string and wrapped afterwards, so the domain keeps its
        // old name if the read fails.
        std::string name;
        if (auto r = into(inner.read_string(), name); !r) return r;
        domain.name = core::model::SharedText(std::move(name));
        return {};
      }
      case 1: return read_unit_enum(inner, "enum CanvasFormat", doc::kCanvasFormatNames, domain.format);
      case 2: return read_unit_enum(inner, "enum DomainUsage", doc::kDomainUsageNames, domain.usage);
      case 3: return into(inner.read_bool(), domain.edit_enabled);
      case 4: {
        static constexpr FieldSpec kColors[] = {{"primary"}, {"secondary"}};
        static constexpr RecordShape kColorsShape{"struct PaintColor", "struct PaintColor with 2 elements", kColors};
        // The mutable borrow is taken once and held while both colours are read, since the
        // callback below writes through it.
        auto colors = domain.paint_color.borrow_mut();
        return inner.read_record(kColorsShape, [&](ValueDecoder& c, std::size_t k) -> DecodeStatus {
          // Decoded completely before being set, so a failure midway does not leave a colour whose
          // RGBA, HSV and HSL forms disagree.
          mathlib::color::PickedColor picked;
          if (auto r = read_picked_color(c, picked); !r) return r;
          (k == 0 ? colors->primary : colors->secondary).set(picked);
          return {};
        });
      }
      default: return into(inner.read_bool(), domain.stochastic_dithering);
    }
  });
}

DecodeStatus read_domains(ValueDecoder& d, core::model::DomainContainer& domains) {
  static constexpr FieldSpec kFields[] = {{"mask"}, {"custom"}, {"display_color_override"}};
  static constexpr RecordShape kShape{"struct DomainContainer", "struct DomainContainer with 3 elements", kFields};
  return d.read_record(kShape, [&](ValueDecoder& inner, std::size_t i) -> DecodeStatus {
    if (i == 0) return read_domain(inner, domains.mask);
    if (i == 2) return read_optional_index(inner, domains.display_color_override);
    // Only index 1 gets this far. Clearing first makes the stored list replace the custom domains
    // already there instead of extending them.
    domains.custom.clear();
    return inner.read_list("a sequence", sizeof(core::model::Domain), [&](ValueDecoder& e) -> DecodeStatus {
      // The empty name and zero values are placeholders that give read_domain an object to fill.
      domains.custom.push_back(core::model::Domain::make("", {}, {}));
      return read_domain(e, domains.custom.back());
    });
  });
}

DecodeStatus read_texture_set(ValueDecoder& d, core::model::TextureSet& set) {
  // The active layer is the one field marked Optional. Its value can also be a stored none, which
  // read_optional_index turns into an empty index.
  static constexpr FieldSpec kFields[] = {{"name"},    {"active_layer_idx", FieldPresence::Optional},
                                          {"layers"},  {"reference_resolution"},
                                          {"padding"}, {"interpolation_mode"},
                                          {"display_mode"}, {"uv_aspect_ratio"}};
  static constexpr RecordShape kShape{"struct TextureSet", "struct TextureSet with 8 elements", kFields};
  return d.read_record(kShape, [&](ValueDecoder& inner, std::size_t i) -> DecodeStatus {
    switch (i) {
      case 0: return into(inner.read_string(), set.name);
      case 1: return read_optional_index(inner, set.active_layer_idx);
      // The list is decoded on the side and moved in as a whole, so the set never holds only part
      // of its layers.
      case 2: return into(read_layers(inner), set.layers);
      case 3: {
        auto pair = inner.read_unsigned_pair();
        if (!pair) return std::unexpected(std::move(pair.error()));
        set.reference_resolution = {pair->first, pair->second};
        return {};
      }
      case 4: return into(inner.read_u32(), set.padding);
      case 5: return read_unit_enum(inner, "enum TextureSetInterpolationMode", doc::kInterpolationModeNames,
                                    set.interpolation_mode);
      case 6: return read_unit_enum(inner, "enum TextureSetDisplayMode", doc::kDisplayModeNames, set.display_mode);
      // Only index 7, the UV aspect ratio, is left for the default branch. A field added to the
      // table needs its own case, or it would be read as an aspect ratio.
      default:
        return read_unit_enum(inner, "enum TextureSetUvAspectRatio", doc::kUvAspectRatioNames, set.uv_aspect_ratio);
    }
  });
}

}  // namespace

// Gives access to the layer list alone, for a caller that already has a decoder standing at such a
// list.
DecodeResult<std::vector<CanvasLayer>> SnapshotReadersStandIn::read_canvas_layers(ValueDecoder& decoder) {
  return read_layers(decoder);
}

DecodeStatus SnapshotReadersStandIn::restore_model_snapshot(const std::filesystem::path& file,
                                                            core::model::Model& model) {
  auto decoder = codec::SnapshotDecoder::open(filesys::PersistentFile::file_system(file));
  // The cause reported by the decoder is replaced by one fixed message, so a missing file and an
  // unreadable one look the same to the caller.
  if (!decoder) return fail("cannot open the model snapshot");
  static constexpr FieldSpec kFields[] = {{"domains"}, {"texture_sets"}, {"surfaces"},
                                          {"layout"},  {"references"},   {"export_profile"}};
  static constexpr RecordShape kShape{"struct Model", "struct Model with 6 elements", kFields};
  // Kept apart from the model until the end: a snapshot that breaks off in the texture sets must
  // not leave new domains beside old sets.
  core::model::DomainContainer domains;
  std::vector<core::model::TextureSet> sets;
  core::model::ExportProfile profile;
  auto read = decoder->decoder().read_record(kShape, [&](ValueDecoder& inner, std::size_t i) -> DecodeStatus {
    switch (i) {
      case 0: return read_domains(inner, domains);
      case 1:
        return inner.read_list("a sequence", sizeof(core::model::TextureSet), [&](ValueDecoder& e) -> DecodeStatus {
          sets.emplace_back();
          return read_texture_set(e, sets.back());
        });
      case 5: return into(doc::read_export_profile(inner), profile);
      // Surfaces, layout and references, at 2 to 4, are not restored, but their values still have
      // to be consumed so that the decoder stands at the start of the next field.
      default: return inner.skip_value();
    }
  });
  if (!read) return read;
  // From here on nothing can return an error, so the three parts change together. Surfaces, layout
  // and references in the model keep the values they had before the call.
  model.domains = std::move(domains);
  model.texture_sets = std::move(sets);
  model.export_profile = std::move(profile);
  return {};
}

}  // namespace editor_test
