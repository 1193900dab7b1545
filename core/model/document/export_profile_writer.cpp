/*
 * Emits an export profile as nested maps, each header stating its entry count before the entries
 * that fill it. Control runs from the keyed entry to the profile record, then through write_list
 * to one call of write_export_texture per texture. Most intermediate results are dropped and the
 * last one is returned, which relies on the encoder keeping its first failure. The counts are
 * constants, so adding or removing an entry means changing the header above it too.
 */
#include "core/model/document/export_profile_writer.hpp"

#include "core/model/document/variant_names.hpp"
#include "core/model/document/writer_support.hpp"

namespace core::model::document {

using codec::EncodeStatus;
using codec::ValueEncoder;

namespace {

// The entries of an export texture after "texture_set", in record order.
EncodeStatus write_channel_policy_field(ValueEncoder& e, ChannelPolicty policy) {
  // Enums are stored by the text found in their name table, so changing a table entry changes the
  // stored form.
  e.write_key("channel_policy");
  return e.write_unit_variant(variant_name(kChannelPolictyNames, policy));
}

EncodeStatus write_layer_policy_field(ValueEncoder& e, LayerPolicy policy) {
  e.write_key("layer_policy");
  return e.write_unit_variant(variant_name(kLayerPolicyNames, policy));
}

EncodeStatus write_layer_export_index_field(ValueEncoder& e, std::size_t index) {
  e.write_key("layer_export_index");
  return e.write_unsigned(index);
}

EncodeStatus write_resolution_policy_field(ValueEncoder& e, ResultionPolicy policy) {
  e.write_key("resolution_policy");
  return e.write_unit_variant(variant_name(kResultionPolicyNames, policy));
}

EncodeStatus write_resolution_override_field(ValueEncoder& e, mathlib::UVec2 resolution) {
  e.write_key("resolution_override");
  return detail::write_uvec2(e, resolution);
}

EncodeStatus write_active_field(ValueEncoder& e, bool active) { return e.write_bool_field("active", active); }

EncodeStatus write_export_channel(ValueEncoder& e, const ExportChannel& channel) {
  e.write_map_header(2);
  e.write_key("source_domain");
  e.write_unsigned(channel.source_domain);
  e.write_key("source_channel");
  return e.write_unsigned(channel.source_channel);
}

// Writes one value per slot, which is what makes the count of 4 true. Slots holding A, nothing, B,
// nothing come out as A, nil, B, nil, so each channel keeps its position.
EncodeStatus write_channels_field(ValueEncoder& e, const std::array<std::optional<ExportChannel>, 4>& channels) {
  e.write_key("channels");
  e.write_sequence_header(4);
  for (const auto& slot : channels) {
    if (slot)
      write_export_channel(e, *slot);
    else
      e.write_nil();
  }
  // The results inside the loop are dropped, so a failure in a slot reaches the caller through
  // this status.
  return e.end_fixed_array();
}

}  // namespace

EncodeStatus write_export_texture(ValueEncoder& e, const ExportTexture& texture) {
  // Three entries are written directly below and seven by the field helpers, which makes the ten
  // stated here.
  e.write_map_header(10);
  e.write_key("name_format");
  e.write_string(texture.name_format.view());
  e.write_key("file_format");
  e.write_unit_variant(variant_name(kImageFormatNames, *texture.file_format));
  e.write_key("texture_set");
  e.write_unsigned(texture.texture_set);
  write_channel_policy_field(e, *texture.channel_policy);
  write_layer_policy_field(e, *texture.layer_policy);
  write_layer_export_index_field(e, *texture.layer_export_index);
  write_resolution_policy_field(e, *texture.resolution_policy);
  write_resolution_override_field(e, *texture.resolution_override);
  write_active_field(e, *texture.active);
  return write_channels_field(e, texture.channels);
}

EncodeStatus write_export_profile(ValueEncoder& e, const ExportProfile& profile) {
  e.write_map_header(1);
  e.write_key("textures");
  return detail::write_list(e, profile.textures, write_export_texture);
}

// Writes a key and its value but no map header, so the caller must already have opened a map that
// counts this entry.
EncodeStatus write_export_profile_entry(ValueEncoder& e, const ExportProfile& profile) {
  e.write_key("export_profile");
  return write_export_profile(e, profile);
}

}  // namespace core::model::document
