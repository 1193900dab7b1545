/*
 * Reads a normal map's pixels and resolution as two record fields, then compares them once the
 * record is complete, when both are known. The pixels pass through the shared plain-array reader,
 * which rejects a partial pixel, before they are put in a shared array.
 */
#include "core/model/document/normal_map_reader.hpp"

namespace core::model::document {

using codec::DecodeResult;
using codec::DecodeStatus;
using codec::FieldSpec;
using codec::MessagePackDecodeError;
using codec::RecordShape;
using codec::ValueDecoder;

namespace {

constexpr FieldSpec kFields[] = {{"pixels"}, {"resolution"}};
constexpr RecordShape kShape{"struct NormalMapData", "struct NormalMapData with 2 elements", kFields};

}  // namespace

// A size of zero is treated as one, because the template takes a remainder by it and dividing by
// zero is undefined. With a size of 3, a string of 7 bytes fails since one byte is left over.
DecodeResult<std::vector<std::uint8_t>> read_plain_bytes(ValueDecoder& d, std::size_t element_size) {
  return read_plain_values<std::uint8_t>(d, element_size == 0 ? 1 : element_size);
}

DecodeResult<NormalMapData> read_normal_map_data(ValueDecoder& d) {
  NormalMapData map;
  auto read = d.read_record(kShape, [&](ValueDecoder& inner, std::size_t field) -> DecodeStatus {
    if (field == 0) {
      auto pixels = read_plain_bytes(inner, 3);
      if (!pixels) return std::unexpected(std::move(pixels.error()));
      map.pixels = SharedArray<std::uint8_t>(std::move(*pixels));
      return {};
    }
    auto resolution = inner.read_unsigned_pair();
    if (!resolution) return std::unexpected(std::move(resolution.error()));
    map.resolution = {resolution->first, resolution->second};
    return {};
  });
  if (!read) return std::unexpected(std::move(read.error()));
  // Three bytes per pixel of the stated size, so that a texture made from
  // the map never reads past its pixels.
  const std::uint64_t expected = std::uint64_t{map.resolution.x} * map.resolution.y * 3;
  // A 4 x 2 map needs 24 bytes: 21 bytes are whole pixels and pass the earlier length rule, but
  // fail here. A resolution with a zero side matches only an empty pixel string.
  if (map.pixels.size() != expected)
    return std::unexpected(MessagePackDecodeError::custom("normal map pixels do not match its resolution"));
  return map;
}

}  // namespace core::model::document
