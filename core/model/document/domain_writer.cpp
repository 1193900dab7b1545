#include "core/model/document/domain_writer.hpp"

#include "core/model/document/variant_names.hpp"
#include "core/model/document/writer_support.hpp"

namespace core::model::document {

using codec::EncodeStatus;
using codec::ValueEncoder;
using detail::status;

namespace {

EncodeStatus write_edit_enabled_field(ValueEncoder& e, bool enabled) { return e.write_bool_field("edit_enabled", enabled); }

// A colour model of the picker: the key, then its three coordinates written
// element by element into a fixed array of three.
EncodeStatus write_color_model_entry(ValueEncoder& e, std::string_view key, mathlib::Vec3 v) {
  e.write_key(key);
  e.write_sequence_header(3);
  e.write_float_element(v.x);
  e.write_float_element(v.y);
  e.write_float_element(v.z);
  return e.end_fixed_array();
}

EncodeStatus write_paint_color_field(ValueEncoder& e, const BorrowCell<PaintColor>& cell) {
  if (auto k = e.write_key("paint_color"); !k) return k;
  // The interface may hold the colours for writing while a save runs; the
  // value cannot be read then, and the save fails instead of waiting.
  auto colors = cell.try_borrow();
  if (!colors) return std::unexpected(e.fail_with_message(codec::make_borrow_error().text));
  e.write_map_header(2);
  e.write_key("primary");
  write_picked_color(e, *(*colors)->primary);
  e.write_key("secondary");
  return write_picked_color(e, *(*colors)->secondary);
}

}  // namespace

EncodeStatus write_picked_color(ValueEncoder& e, const mathlib::color::PickedColor& color) {
  e.write_map_header(3);
  e.write_key("rgba");
  e.write_color(color.rgba.r, color.rgba.g, color.rgba.b, color.rgba.a);
  write_color_model_entry(e, "hsv", color.hsv);
  return write_color_model_entry(e, "hsl", color.hsl);
}

EncodeStatus write_domain_record(ValueEncoder& e, const Domain& domain) {
  e.write_map_header(6);
  e.write_key("name");
  e.write_string(domain.name.view());
  e.write_key("format");
  e.write_unit_variant(variant_name(kCanvasFormatNames, domain.format));
  e.write_key("usage");
  e.write_unit_variant(variant_name(kDomainUsageNames, domain.usage));
  write_edit_enabled_field(e, domain.edit_enabled);
  if (auto p = write_paint_color_field(e, domain.paint_color); !p) return p;
  return e.write_bool_field("stochastic_dithering", domain.stochastic_dithering);
}

EncodeStatus write_domain_container(ValueEncoder& e, const DomainContainer& domains) {
  e.write_map_header(3);
  e.write_key("mask");
  if (auto m = write_domain_record(e, domains.mask); !m) return m;
  e.write_key("custom");
  if (auto custom = detail::write_list(e, domains.custom, write_domain_record); !custom) return custom;
  e.write_key("display_color_override");
  detail::write_optional_index(e, domains.display_color_override);
  return status(e);
}

}  // namespace core::model::document
