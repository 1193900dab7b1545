/*
 * Rebuilds an export profile by nesting record reads: the profile's single field hands over to the
 * texture list, each list element runs the ten-field texture record, and the last texture field
 * runs the four channel slots. Each record read passes its callback an index into the shape's
 * field table, so the tables and the code that tests the index must keep the same order. Errors
 * travel outward as unexpected values, and the partly filled local objects are dropped on the way.
 */
#include "core/model/document/export_profile_reader.hpp"

#include "core/model/codec/tracked_field.hpp"
#include "core/model/document/reader_support.hpp"

namespace core::model::document {

using codec::DecodeResult;
using codec::DecodeStatus;
using codec::FieldSpec;
using codec::RecordShape;
using codec::ValueDecoder;
using detail::kChannelPolicyShape;
using detail::kImageFormatShape;
using detail::kLayerPolicyShape;
using detail::kResolutionPolicyShape;
using detail::read_tracked_enum;

namespace {

// The position of a name here is the number that read_texture_field switches on: "name_format" is
// 0, "active" is 8, and "channels" is 9, which lands in the default branch. Moving or inserting an
// entry means renumbering those cases.
constexpr FieldSpec kTextureFields[] = {
    {"name_format"},        {"file_format"},       {"texture_set"},
    {"channel_policy"},     {"layer_policy"},      {"layer_export_index"},
    {"resolution_policy"},  {"resolution_override"}, {"active"},
    {"channels"},
};
constexpr RecordShape kTextureShape{"struct ExportTexture", "struct ExportTexture with 10 elements", kTextureFields};

constexpr FieldSpec kChannelFields[] = {{"source_domain"}, {"source_channel"}};
constexpr RecordShape kChannelShape{"struct ExportChannel", "struct ExportChannel with 2 elements", kChannelFields};

constexpr FieldSpec kProfileFields[] = {{"textures"}};
constexpr RecordShape kProfileShape{"struct ExportProfile", "struct ExportProfile with 1 element", kProfileFields};

// A nil empties the slot. A record is gathered in a local and copied over only after it has been
// read in full, so a channel that fails leaves the slot as it was.
DecodeStatus read_channel_slot(ValueDecoder& d, std::optional<ExportChannel>& slot) {
  auto present = d.read_option_present();
  if (!present) return std::unexpected(std::move(present.error()));
  if (!*present) {
    slot.reset();
    return {};
  }
  ExportChannel channel;
  // Both fields are plain unsigned numbers, so one read serves both and the index only picks the
  // target: 0 fills source_domain, 1 fills source_channel.
  auto read = d.read_record(kChannelShape, [&](ValueDecoder& inner, std::size_t field) -> DecodeStatus {
    auto v = inner.read_usize();
    if (!v) return std::unexpected(std::move(v.error()));
    (field == 0 ? channel.source_domain : channel.source_channel) = *v;
    return {};
  });
  if (!read) return read;
  slot = channel;
  return {};
}

// Writes straight into the texture, so fields read before a failure stay set in it; the caller has
// to discard the texture on an error.
DecodeStatus read_texture_field(ValueDecoder& d, std::size_t field, ExportTexture& t) {
  switch (field) {
    case 0: {
      auto text = d.read_string();
      if (!text) return std::unexpected(std::move(text.error()));
      t.name_format = SharedText(std::move(*text));
      return {};
    }
    case 1: return read_tracked_enum(d, kImageFormatShape, t.file_format);
    case 2: {
      auto v = d.read_usize();
      if (!v) return std::unexpected(std::move(v.error()));
      t.texture_set = *v;
      return {};
    }
    case 3: return read_tracked_enum(d, kChannelPolicyShape, t.channel_policy);
    case 4: return read_tracked_enum(d, kLayerPolicyShape, t.layer_policy);
    case 5: {
      auto v = codec::read_tracked(d, [](ValueDecoder& inner) -> DecodeResult<std::size_t> {
        auto n = inner.read_usize();
        if (!n) return std::unexpected(std::move(n.error()));
        return static_cast<std::size_t>(*n);
      });
      if (!v) return std::unexpected(std::move(v.error()));
      t.layer_export_index = std::move(*v);
      return {};
    }
    case 6: return read_tracked_enum(d, kResolutionPolicyShape, t.resolution_policy);
    case 7: {
      // The two numbers are joined into one vector inside the callback, so that the size as a
      // whole is a single tracked value.
      auto v = codec::read_tracked(d, [](ValueDecoder& inner) -> DecodeResult<mathlib::UVec2> {
        auto pair = inner.read_unsigned_pair();
        if (!pair) return std::unexpected(std::move(pair.error()));
        return mathlib::UVec2{pair->first, pair->second};
      });
      if (!v) return std::unexpected(std::move(v.error()));
      t.resolution_override = std::move(*v);
      return {};
    }
    case 8: {
      auto v = codec::read_tracked(d, [](ValueDecoder& inner) { return inner.read_bool(); });
      if (!v) return std::unexpected(std::move(v.error()));
      t.active = std::move(*v);
      return {};
    }
    // Field 9, the channels. The fixed length of 4 keeps the index within the texture's four
    // slots, and a slot's place in the array is its place in the texture.
    default:
      return d.read_fixed_array("an array of length 4", 4, [&](ValueDecoder& inner, std::size_t i) {
        return read_channel_slot(inner, t.channels[i]);
      });
  }
}

}  // namespace

DecodeResult<std::vector<ExportTexture>> read_export_textures(ValueDecoder& d) {
  std::vector<ExportTexture> textures;
  // The last callback only reserves room. The list itself grows by push_back, so the count it is
  // given affects reallocation and not the result.
  auto read = d.read_list(
      "a sequence", sizeof(ExportTexture),
      [&](ValueDecoder& inner) -> DecodeStatus {
        // A new texture for each element, moved into the list only once its record is complete, so
        // the list holds no half-read entries.
        ExportTexture t;
        auto r = inner.read_record(kTextureShape, [&](ValueDecoder& field_decoder, std::size_t field) {
          return read_texture_field(field_decoder, field, t);
        });
        if (!r) return r;
        textures.push_back(std::move(t));
        return {};
      },
      [&](std::size_t n) { textures.reserve(n); });
  if (!read) return std::unexpected(std::move(read.error()));
  return textures;
}

DecodeResult<ExportProfile> read_export_profile(ValueDecoder& d) {
  ExportProfile profile;
  // The record has a single field, so the index is ignored.
  auto read = d.read_record(kProfileShape, [&](ValueDecoder& inner, std::size_t) -> DecodeStatus {
    auto textures = read_export_textures(inner);
    if (!textures) return std::unexpected(std::move(textures.error()));
    profile.textures = std::move(*textures);
    return {};
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return profile;
}

}  // namespace core::model::document
