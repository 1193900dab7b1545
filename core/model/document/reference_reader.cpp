/*
 * Decodes reference images from a stored document value. The readers nest: the container hands its
 * one field to the list reader, which calls the image reader for each element, which in turn reads
 * its pixels through the pixel reader. Records are filled by a callback that receives a field
 * number, and the first failure travels up through the levels, so a caller gets either a complete
 * value or an error.
 */
#include "core/model/document/reference_reader.hpp"

#include "core/model/document/reader_support.hpp"
#include "core/model/document/value_readers.hpp"

namespace core::model::document {

using codec::DecodeResult;
using codec::DecodeStatus;
using codec::FieldSpec;
using codec::RecordShape;
using codec::ValueDecoder;
using detail::store;

namespace {

constexpr FieldSpec kContainerFields[] = {{"images"}};
constexpr RecordShape kContainerShape{"struct ReferencesContainer", "struct ReferencesContainer with 1 element",
                                      kContainerFields};
// An entry's position here is its case number in `read_image_reference`: "name" is 0, and "scale",
// 5, falls to the default. Reordering one means reordering the other.
constexpr FieldSpec kImageFields[] = {{"name"}, {"pixels"}, {"resolution"}, {"visible"}, {"position"}, {"scale"}};
constexpr RecordShape kImageShape{"struct ImageReference", "struct ImageReference with 6 elements", kImageFields};
constexpr FieldSpec kPixelFields[] = {{"r"}, {"g"}, {"b"}, {"a"}};
constexpr RecordShape kPixelShape{"struct U8Color", "struct U8Color with 4 elements", kPixelFields};

DecodeResult<ImageReference> read_image_reference(ValueDecoder& d) {
  ImageReference image;
  auto read = d.read_record(kImageShape, [&](ValueDecoder& inner, std::size_t field) -> DecodeStatus {
    switch (field) {
      case 0: return store(read_shared_text(inner), image.name);
      case 1: return store(detail::read_list_of<U8Color>(inner, read_u8_color), image.pixels);
      case 2: return store(read_uvec2(inner), image.resolution);
      case 3: return store(inner.read_bool(), image.visible);
      case 4: return store(read_vec2(inner), image.position);
      default: return store(inner.read_f32(), image.scale);
    }
  });
  if (!read) return std::unexpected(std::move(read.error()));
  // Checked only after the whole record is read, since it needs both fields. One factor is widened
  // to 64 bits first: 65536 x 65536 in 32 bits would wrap to 0 and let an empty pixel list pass.
  if (image.pixels.size() != std::uint64_t{image.resolution.x} * image.resolution.y)
    return std::unexpected(codec::MessagePackDecodeError::custom("reference pixels do not match its resolution"));
  return image;
}

}  // namespace

DecodeResult<U8Color> read_u8_color(ValueDecoder& d) {
  std::uint8_t c[4] = {0, 0, 0, 0};
  auto read = d.read_record(kPixelShape, [&](ValueDecoder& inner, std::size_t field) -> DecodeStatus {
    // The shape has four fields, so `field` stays within 0 to 3 and can index the array directly.
    return store(inner.read_u8(), c[field]);
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return U8Color{c[0], c[1], c[2], c[3]};
}

DecodeResult<std::vector<ImageReference>> read_image_references(ValueDecoder& d) {
  return detail::read_list_of<ImageReference>(d, read_image_reference);
}

DecodeResult<ReferencesContainer> read_references_container(ValueDecoder& d) {
  ReferencesContainer container;
  auto read = d.read_record(kContainerShape, [&](ValueDecoder& inner, std::size_t) -> DecodeStatus {
    return store(read_image_references(inner), container.images);
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return container;
}

}  // namespace core::model::document
