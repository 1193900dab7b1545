/*
 * Streams a surface container, depth first, straight into the encoder as nested maps: container,
 * surfaces, then each surface's mesh, optional normal map and symmetry. A map or array header goes
 * out before its contents, so the count in it must equal the entries written after it, including
 * those that helper functions add. Most calls here drop their status, because the encoder keeps
 * its first failure and writes nothing after it. The status of the last call therefore answers for
 * the whole record.
 */
#include "core/model/document/surface_writer.hpp"

#include "core/model/document/writer_support.hpp"

namespace core::model::document {

using codec::EncodeStatus;
using codec::ValueEncoder;
using detail::status;
using detail::write_plain_array;

namespace {

// A float element of a matrix array: 0xca and the four bytes.
EncodeStatus write_float_value(ValueEncoder& e, float value) { return e.write_float_element(value); }

// A flag element of the "axis" or "uv_axis" array.
EncodeStatus write_bool_element(ValueEncoder& e, bool value) { return e.write_bool(value); }

// The nine floats carry no inner headers for the three columns, so the reader recovers column and
// row from the position alone. Closing the array also yields the status that stands for all the
// writes before it.
EncodeStatus write_uv_local_space_field(ValueEncoder& e, const mathlib::Mat3& m) {
  e.write_key("uv_local_space");
  e.write_sequence_header(9);
  for (const auto& column : m.cols) {
    write_float_value(e, column.x);
    write_float_value(e, column.y);
    write_float_value(e, column.z);
  }
  return e.end_fixed_array();
}

EncodeStatus write_normals_field(ValueEncoder& e, const SharedArray<mathlib::Vec3>& normals) {
  e.write_key("normals");
  return write_plain_array(e, normals.span());
}

EncodeStatus write_tangents_field(ValueEncoder& e, const SharedArray<mathlib::Vec4>& tangents) {
  e.write_key("tangents");
  return write_plain_array(e, tangents.span());
}

EncodeStatus write_texture_set_idx_field(ValueEncoder& e, const std::optional<std::size_t>& index) {
  e.write_key("texture_set_idx");
  return detail::write_optional_index(e, index);
}

// The five announced entries include the two that the normals and tangents helpers write with
// their own keys.
EncodeStatus write_triangle_mesh(ValueEncoder& e, const TriangleMesh& mesh) {
  e.write_map_header(5);
  e.write_key("positions");
  write_plain_array(e, mesh.positions.span());
  e.write_key("indices");
  write_plain_array(e, mesh.indices.span());
  e.write_key("uvs");
  write_plain_array(e, mesh.uvs.span());
  write_normals_field(e, mesh.normals);
  return write_tangents_field(e, mesh.tangents);
}

}  // namespace

// The fixed size adds up as 1 for the map header, 12 + 83 for the local space, 5 + 4 for the axis
// flags, 8 + 3 for the UV flags and 15 + 46 for the UV matrix, 177 in all. It holds because a
// float takes five bytes whatever its value.
EncodeStatus write_symmetry_config(ValueEncoder& e, const SymmetryConfig& symmetry) {
  e.write_map_header(4);
  e.write_key("local_space");
  e.write_sequence_header(16);
  for (const auto& column : symmetry.local_space.cols) {
    write_float_value(e, column.x);
    write_float_value(e, column.y);
    write_float_value(e, column.z);
    write_float_value(e, column.w);
  }
  e.end_fixed_array();
  e.write_key("axis");
  e.write_sequence_header(3);
  for (bool on : symmetry.axis) write_bool_element(e, on);
  e.end_fixed_array();
  e.write_key("uv_axis");
  e.write_sequence_header(2);
  for (bool on : symmetry.uv_axis) write_bool_element(e, on);
  e.end_fixed_array();
  return write_uv_local_space_field(e, symmetry.uv_local_space);
}

EncodeStatus write_symmetry_field(ValueEncoder& e, const SymmetryConfig& symmetry) {
  e.write_key("symmetry");
  return write_symmetry_config(e, symmetry);
}

// An absent map still writes its key with nil, so the entry count announced by the enclosing
// record stays right.
EncodeStatus write_normal_map_field(ValueEncoder& e, const std::optional<NormalMapData>& normal_map) {
  e.write_key("normal_map");
  if (!normal_map) return e.write_nil();
  e.write_map_header(2);
  e.write_key("pixels");
  write_plain_array(e, normal_map->pixels.span());
  e.write_key("resolution");
  return detail::write_uvec2(e, normal_map->resolution);
}

EncodeStatus write_surface_record(ValueEncoder& e, const MeshSurface& surface) {
  e.write_map_header(8);
  e.write_key("name");
  e.write_string(surface.name);
  e.write_key("source_mesh");
  write_triangle_mesh(e, surface.source_mesh);
  e.write_key("source_triangle_states");
  write_plain_array(e, std::span<const TriangleState>(surface.source_triangle_states));
  write_normal_map_field(e, surface.normal_map);
  write_texture_set_idx_field(e, surface.texture_set_idx);
  write_symmetry_field(e, surface.symmetry);
  e.write_bool_field("visibility_mute", surface.visibility_mute);
  return e.write_bool_field("visibility_solo", surface.visibility_solo);
}

EncodeStatus write_surface_container(ValueEncoder& e, const SurfaceContainer& surfaces) {
  e.write_map_header(2);
  e.write_key("surfaces");
  // A failed list ends the function here; a failure in the index write further down is picked up
  // by the final status call.
  if (auto list = detail::write_list(e, surfaces.surfaces, write_surface_record); !list) return list;
  e.write_key("active_surface_idx");
  detail::write_optional_index(e, surfaces.active_surface_idx);
  return status(e);
}

}  // namespace core::model::document
