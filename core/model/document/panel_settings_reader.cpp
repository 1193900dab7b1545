/*
 * Reads the three kinds of panel settings through one routine, read_settings, which makes a
 * default record and lets a per-type callback overwrite the fields that are stored. In a map each
 * field may be missing, and a missing one keeps the value the default record gave it. The small
 * typed helpers differ only in how they decode a value; all of them store it through
 * overwrite_tracked. Field tables and callbacks are tied by position alone.
 */
#include "core/model/document/panel_settings_reader.hpp"

#include <optional>

#include "core/model/document/reader_support.hpp"
#include "core/model/document/value_readers.hpp"

namespace core::model::document {

using codec::DecodeResult;
using codec::DecodeStatus;
using codec::FieldPresence;
using codec::FieldSpec;
using codec::RecordShape;
using codec::ValueDecoder;
using detail::overwrite_tracked;

namespace {

// Marks a field that a map may leave out without an error. The tables below use it for each field,
// so even an empty map is a valid settings record.
constexpr auto kKept = FieldPresence::Defaulted;

// The order gives the case numbers in read_scene3d_panel_settings, from "shading_mode" at 0 to
// "wireframe_opacity" at 11, which is the default branch there.
constexpr FieldSpec kScene3dFields[] = {
    {"shading_mode", kKept},           {"use_normal_mapping", kKept}, {"light_anchor", kKept},
    {"shaded_light_intensity", kKept}, {"shaded_ambient_intensity", kKept}, {"shaded_specular", kKept},
    {"shaded_roughness", kKept},       {"background", kKept},         {"background_color", kKept},
    {"hdri_intensity", kKept},         {"wireframe_value", kKept},    {"wireframe_opacity", kKept},
};
constexpr FieldSpec kScene2dFields[] = {
    {"use_pixel_grid", kKept},     {"uv_wire_value", kKept}, {"uv_wire_opacity", kKept},
    {"uv_padding_opacity", kKept}, {"background", kKept},    {"background_color", kKept},
};
constexpr FieldSpec kReferenceBoardFields[] = {{"background", kKept}, {"background_color", kKept}};

// The bare name is both the expected text and the text of a short array,
// and an array gets no defaults.
constexpr RecordShape kScene3dShape{"Scene3dPanelSettings", "Scene3dPanelSettings", kScene3dFields, false};
constexpr RecordShape kScene2dShape{"Scene2dPanelSettings", "Scene2dPanelSettings", kScene2dFields, false};
constexpr RecordShape kReferenceBoardShape{"ReferenceBoardPanelSettings", "ReferenceBoardPanelSettings",
                                           kReferenceBoardFields, false};

// Accepts a bare number as well as an array of one number, the form in which the layout writer
// stores these settings.
DecodeStatus read_number(ValueDecoder& d, Tracked<float>& out) { return overwrite_tracked(d, out, read_scalar_or_vector); }
DecodeStatus read_bool(ValueDecoder& d, Tracked<bool>& out) {
  return overwrite_tracked(d, out, [](ValueDecoder& inner) { return inner.read_bool(); });
}
DecodeStatus read_color_field(ValueDecoder& d, Tracked<mathlib::color::Color>& out) {
  return overwrite_tracked(d, out, read_color);
}
// Nothing ties the enum type to the shape, so a mismatched pair would still compile; the caller
// must pass the shape whose names belong to E.
template <typename E>
DecodeStatus read_enum_field(ValueDecoder& d, const codec::EnumShape& shape, Tracked<E>& out) {
  return overwrite_tracked(d, out, [&](ValueDecoder& inner) { return detail::read_unit_enum<E>(inner, shape); });
}

// Reads a settings record of type S whose field `i` is read by
// `read_field(decoder, record, i)`. The record is made (its stamps drawn)
// when the value turns out to be a record.
template <typename S, typename ReadField>
DecodeResult<S> read_settings(ValueDecoder& d, const RecordShape& shape, ReadField read_field) {
  // Empty until the value proves to be a record, so input of the wrong kind fails without drawing
  // any stamps.
  std::optional<S> record;
  // The last callback has to run before the first field is read, since the field callback
  // dereferences the record that it creates.
  auto read = d.read_record(
      shape, [&](ValueDecoder& inner, std::size_t field) { return read_field(inner, *record, field); }, {},
      [&] { record.emplace(); });
  // A record that was partly overwritten before the failure is dropped here. The check also guards
  // the dereference below, as the optional may still be empty.
  if (!read) return std::unexpected(std::move(read.error()));
  // For an empty map no field callback has run, so what is returned is the default record
  // unchanged.
  return std::move(*record);
}

}  // namespace

DecodeResult<Scene3dPanelSettings> read_scene3d_panel_settings(ValueDecoder& d) {
  return read_settings<Scene3dPanelSettings>(
      d, kScene3dShape, [](ValueDecoder& inner, Scene3dPanelSettings& s, std::size_t field) -> DecodeStatus {
        // Numbers follow kScene3dFields. The background is read with the 3D shape, whose enum
        // differs from the one used by the other two settings records.
        switch (field) {
          case 0: return read_enum_field(inner, detail::kShadingModeShape, s.shading_mode);
          case 1: return read_bool(inner, s.use_normal_mapping);
          case 2: return read_enum_field(inner, detail::kLightAnchorShape, s.light_anchor);
          case 3: return read_number(inner, s.shaded_light_intensity);
          case 4: return read_number(inner, s.shaded_ambient_intensity);
          case 5: return read_number(inner, s.shaded_specular);
          case 6: return read_number(inner, s.shaded_roughness);
          case 7: return read_enum_field(inner, detail::kBackground3dShape, s.background);
          case 8: return read_color_field(inner, s.background_color);
          case 9: return read_number(inner, s.hdri_intensity);
          case 10: return read_number(inner, s.wireframe_value);
          default: return read_number(inner, s.wireframe_opacity);
        }
      });
}

DecodeResult<Scene2dPanelSettings> read_scene2d_panel_settings(ValueDecoder& d) {
  return read_settings<Scene2dPanelSettings>(
      d, kScene2dShape, [](ValueDecoder& inner, Scene2dPanelSettings& s, std::size_t field) -> DecodeStatus {
        // Numbers follow kScene2dFields, so "background" is 4 here although it is 7 in the 3D
        // record; the numbers cannot be carried from one reader to another.
        switch (field) {
          case 0: return read_bool(inner, s.use_pixel_grid);
          case 1: return read_number(inner, s.uv_wire_value);
          case 2: return read_number(inner, s.uv_wire_opacity);
          case 3: return read_number(inner, s.uv_padding_opacity);
          case 4: return read_enum_field(inner, detail::kBackground2dShape, s.background);
          default: return read_color_field(inner, s.background_color);
        }
      });
}

DecodeResult<ReferenceBoardPanelSettings> read_reference_board_panel_settings(ValueDecoder& d) {
  return read_settings<ReferenceBoardPanelSettings>(
      d, kReferenceBoardShape,
      [](ValueDecoder& inner, ReferenceBoardPanelSettings& s, std::size_t field) -> DecodeStatus {
        // With two fields, anything other than 0 is the colour. The background shares its enum
        // shape with the 2D view, so a name added for one is accepted by both.
        if (field == 0) return read_enum_field(inner, detail::kBackground2dShape, s.background);
        return read_color_field(inner, s.background_color);
      });
}

}  // namespace core::model::document
