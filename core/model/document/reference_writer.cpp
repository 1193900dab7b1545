/*
 * Encodes the reference images as nested keyed maps, from the container through the image list
 * down to single pixels. A map header states its entry count up front, so the count must match the
 * key and value pairs that follow it.
 */
#include "core/model/document/reference_writer.hpp"

#include "core/model/document/writer_support.hpp"

namespace core::model::document {

using codec::EncodeStatus;
using codec::ValueEncoder;

EncodeStatus write_u8_color(ValueEncoder& e, U8Color color) {
  e.write_map_header(4);
  e.write_key("r");
  e.write_unsigned(color.r);
  e.write_key("g");
  e.write_unsigned(color.g);
  e.write_key("b");
  e.write_unsigned(color.b);
  e.write_key("a");
  // Only this last status is returned; those of the calls above are dropped, which relies on the
  // encoder still reporting an earlier failure here.
  return e.write_unsigned(color.a);
}

EncodeStatus write_image_reference(ValueEncoder& e, const ImageReference& image) {
  e.write_map_header(6);
  e.write_key("name");
  e.write_string(image.name.view());
  e.write_key("pixels");
  if (auto pixels = detail::write_list(e, image.pixels, write_u8_color); !pixels) return pixels;
  e.write_key("resolution");
  detail::write_uvec2(e, image.resolution);
  e.write_bool_field("visible", image.visible);
  e.write_float_pair_field("position", image.position.x, image.position.y);
  return e.write_float_field("scale", image.scale);
}

EncodeStatus write_references_container(ValueEncoder& e, const ReferencesContainer& references) {
  e.write_map_header(1);
  e.write_key("images");
  return detail::write_list(e, references.images, write_image_reference);
}

// Adds one key and its value to a map the caller has already opened; the caller's header must
// count this entry.
EncodeStatus write_references_entry(ValueEncoder& e, const ReferencesContainer& references) {
  e.write_key("references");
  return write_references_container(e, references);
}

}  // namespace core::model::document
