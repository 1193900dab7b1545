/*
 * Turns a panel layout into nested maps, depth first: the layout, each panel, then that panel's
 * cameras and settings. Each field helper writes one key followed by exactly one value, and the
 * map headers state fixed counts ahead of them, so a new or dropped field also needs its header
 * changed. Results within a record are mostly dropped and the last one returned, relying on the
 * encoder to keep its first failure. The panel list is the exception and is checked at once.
 */
#include "core/model/document/layout_writer.hpp"

#include <variant>

#include "core/model/document/variant_names.hpp"
#include "core/model/document/writer_support.hpp"

namespace core::model::document {

using codec::EncodeStatus;
using codec::ValueEncoder;
using mathlib::color::Color;

namespace {

// A tracked float in the encoder's compact form: an array of one float.
EncodeStatus write_stamped_number_field(ValueEncoder& e, std::string_view key, const Tracked<float>& value) {
  e.write_key(key);
  return e.write_stamped_number(*value);
}

EncodeStatus write_vector3_field(ValueEncoder& e, std::string_view key, mathlib::Vec3 v) {
  e.write_key(key);
  return detail::write_vec3(e, v);
}

// The value is a variant header with the alternative's name, followed by one float. The name is
// looked up by the variant's index, so the name table must list the alternatives in the order in
// which the variant declares them.
EncodeStatus write_projection_field(ValueEncoder& e, const mathlib::camera::ProjectionType& projection) {
  e.write_key("projection");
  e.write_variant_header(variant_name(kProjectionTypeNames, projection.index()));
  // Anything that is not Perspective is taken to have a width, so a new alternative without that
  // member would not compile until it gets its own branch.
  return std::visit(
      [&](const auto& p) {
        if constexpr (std::is_same_v<std::decay_t<decltype(p)>, mathlib::camera::Perspective>)
          return e.write_f32(p.fov_y);
        else
          return e.write_f32(p.width);
      },
      projection);
}

EncodeStatus write_camera(ValueEncoder& e, const mathlib::camera::Camera& camera) {
  // Three vectors, the two clip distances and the projection make six.
  e.write_map_header(6);
  write_vector3_field(e, "position", camera.position);
  write_vector3_field(e, "forward", camera.forward);
  write_vector3_field(e, "up", camera.up);
  e.write_float_field("near", camera.near);
  e.write_float_field("far", camera.far);
  return write_projection_field(e, camera.projection);
}

// Serves both the 2D view and the reference board, which differ only in the key. The value is a
// map within a map: an outer one holding just "camera", and an inner one with position, up and
// size, where the two vectors are written as float pairs.
EncodeStatus write_viewport_camera_2d_field(ValueEncoder& e, std::string_view key, const ViewportCamera2D& camera) {
  e.write_key(key);
  e.write_map_header(1);
  e.write_key("camera");
  e.write_map_header(3);
  e.write_float_pair_field("position", camera.camera.position.x, camera.camera.position.y);
  e.write_float_pair_field("up", camera.camera.up.x, camera.camera.up.y);
  return e.write_float_field("size", camera.camera.size);
}

EncodeStatus write_background_3d_field(ValueEncoder& e, Background3d background) {
  e.write_key("background");
  return e.write_unit_variant(variant_name(kBackground3dNames, background));
}

// Uses the same key as the 3D helper but another enum and name table, so the enclosing settings
// record decides which set of names applies.
EncodeStatus write_background_2d_field(ValueEncoder& e, Background2d background) {
  e.write_key("background");
  return e.write_unit_variant(variant_name(kBackground2dNames, background));
}

EncodeStatus write_background_color_field(ValueEncoder& e, const Color& c) {
  e.write_key("background_color");
  return e.write_color(c.r, c.g, c.b, c.a);
}

EncodeStatus write_scene_3d_settings_field(ValueEncoder& e, const Scene3dPanelSettings& s) {
  e.write_key("settings_3d");
  // Twelve entries: shading mode, normal mapping, light anchor, four shaded values, background and
  // its colour, HDRI intensity and two wireframe values.
  e.write_map_header(12);
  e.write_key("shading_mode");
  e.write_unit_variant(variant_name(kShadingModeNames, *s.shading_mode));
  e.write_bool_field("use_normal_mapping", *s.use_normal_mapping);
  e.write_key("light_anchor");
  e.write_unit_variant(variant_name(kLightAnchorNames, *s.light_anchor));
  // The float settings are passed still wrapped because the helper takes a Tracked<float> and
  // unwraps it itself, whereas the enums, the bool and the colour are unwrapped here.
  write_stamped_number_field(e, "shaded_light_intensity", s.shaded_light_intensity);
  write_stamped_number_field(e, "shaded_ambient_intensity", s.shaded_ambient_intensity);
  write_stamped_number_field(e, "shaded_specular", s.shaded_specular);
  write_stamped_number_field(e, "shaded_roughness", s.shaded_roughness);
  write_background_3d_field(e, *s.background);
  write_background_color_field(e, *s.background_color);
  write_stamped_number_field(e, "hdri_intensity", s.hdri_intensity);
  write_stamped_number_field(e, "wireframe_value", s.wireframe_value);
  return write_stamped_number_field(e, "wireframe_opacity", s.wireframe_opacity);
}

EncodeStatus write_scene_2d_settings_field(ValueEncoder& e, const Scene2dPanelSettings& s) {
  e.write_key("settings_2d");
  // One bool, three UV values, the background and its colour make six.
  e.write_map_header(6);
  e.write_bool_field("use_pixel_grid", *s.use_pixel_grid);
  write_stamped_number_field(e, "uv_wire_value", s.uv_wire_value);
  write_stamped_number_field(e, "uv_wire_opacity", s.uv_wire_opacity);
  write_stamped_number_field(e, "uv_padding_opacity", s.uv_padding_opacity);
  write_background_2d_field(e, *s.background);
  return write_background_color_field(e, *s.background_color);
}

EncodeStatus write_reference_board_settings_field(ValueEncoder& e, const ReferenceBoardPanelSettings& s) {
  e.write_key("settings_reference_board");
  e.write_map_header(2);
  write_background_2d_field(e, *s.background);
  return write_background_color_field(e, *s.background_color);
}

EncodeStatus write_split_ratio(ValueEncoder& e, const Tracked<float>& ratio) {
  return write_stamped_number_field(e, "split_ratio", ratio);
}

}  // namespace

EncodeStatus write_panel(ValueEncoder& e, const Panel& panel) {
  // Content and id, three cameras and three settings records make eight; each helper called below
  // adds one entry to this map.
  e.write_map_header(8);
  e.write_key("content");
  e.write_unit_variant(variant_name(kViewportSceneContentNames, panel.content));
  e.write_key("id_hash");
  e.write_unsigned(panel.id_hash);
  e.write_key("camera_3d");
  // This map has two entries, the camera and the origin. The origin is written after write_camera
  // has filled its own map of six, and so belongs to the panel's camera_3d entry and not to the
  // camera.
  e.write_map_header(2);
  e.write_key("camera");
  write_camera(e, panel.camera_3d.camera);
  write_vector3_field(e, "origin", panel.camera_3d.origin);
  write_viewport_camera_2d_field(e, "camera_2d", panel.camera_2d);
  write_viewport_camera_2d_field(e, "camera_reference_board", panel.camera_reference_board);
  write_scene_3d_settings_field(e, panel.settings_3d);
  write_scene_2d_settings_field(e, panel.settings_2d);
  return write_reference_board_settings_field(e, panel.settings_reference_board);
}

EncodeStatus write_panel_layout(ValueEncoder& e, const PanelLayout& layout) {
  e.write_map_header(4);
  e.write_key("panels");
  // A failure in the list ends the record here, before any of the remaining keys is attempted. An
  // empty list is no failure, and the other three entries still follow.
  if (auto panels = detail::write_list(e, layout.panels, write_panel); !panels) return panels;
  e.write_key("distribution");
  e.write_unit_variant(variant_name(kPanelDistributionNames, layout.distribution));
  e.write_key("split_direction");
  e.write_unit_variant(variant_name(kPanelSplitDirectionNames, layout.split_direction));
  return write_split_ratio(e, layout.split_ratio);
}

// Adds a key and its value to a map that the caller has already opened and counted; on its own the
// output is not a complete value.
EncodeStatus write_layout(ValueEncoder& e, const PanelLayout& layout) {
  e.write_key("layout");
  return write_panel_layout(e, layout);
}

}  // namespace core::model::document
