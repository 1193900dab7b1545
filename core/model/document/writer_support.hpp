#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <iterator>
#include <optional>
#include <span>
#include <string_view>

#include "core/model/codec/value_encoder.hpp"
#include "mathlib/vec.hpp"

// Small value writers that several record writers of the document share.
// Internal to core/model/document.
//
// The writers lean on one rule of `ValueEncoder`: its first failure is kept,
// and every later call writes nothing and returns that failure again. A
// record is therefore written as a straight run of calls whose status is
// taken once at the end (`status`); loops over lists stop at the first
// failed element so that a failed save does not walk the rest of the model.
namespace core::model::document::detail {

using codec::EncodeStatus;
using codec::ValueEncoder;

static_assert(sizeof(mathlib::Vec2) == 8 && sizeof(mathlib::Vec3) == 12 && sizeof(mathlib::Vec4) == 16,
              "mesh arrays are written as the memory of their elements");

/// Success, or the failure the encoder keeps.
inline EncodeStatus status(const ValueEncoder& e) {
  if (e.failure()) return std::unexpected(*e.failure());
  return {};
}

/// The array header of a list of `count` elements. A count past the 32 bits
/// of the header is refused with a message (a truncated count would read
/// back as other data).
inline EncodeStatus write_list_header(ValueEncoder& e, std::size_t count) {
  if (count > 0xffffffffu) return std::unexpected(e.fail_with_message("length exceeds 4294967295, the MessagePack limit"));
  return e.write_sequence_header(static_cast<std::uint32_t>(count));
}

/// A list: its array header, then each item written by `write_item`
/// (called as `write_item(e, item)`), stopping at the first failure.
template <typename Range, typename Write>
EncodeStatus write_list(ValueEncoder& e, const Range& items, Write write_item) {
  if (auto header = write_list_header(e, std::size(items)); !header) return header;
  for (const auto& item : items)
    if (auto written = write_item(e, item); !written) return written;
  return e.end_sequence();
}

/// An optional index: nil when absent, else the index as an unsigned integer.
inline EncodeStatus write_optional_index(ValueEncoder& e, const std::optional<std::size_t>& index) {
  return index ? e.write_unsigned(*index) : e.write_nil();
}

/// A plain-data array: one byte string holding the elements' memory.
template <typename T>
EncodeStatus write_plain_array(ValueEncoder& e, std::span<const T> elements) {
  auto bytes = std::as_bytes(elements);
  return e.write_byte_string({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

/// 0x92 and two unsigned integers.
inline EncodeStatus write_uvec2(ValueEncoder& e, mathlib::UVec2 v) {
  e.write_sequence_header(2);
  e.write_unsigned(v.x);
  return e.write_unsigned(v.y);
}

/// 0x93 and three floats x, y, z.
inline EncodeStatus write_vec3(ValueEncoder& e, mathlib::Vec3 v) {
  const float values[3] = {v.x, v.y, v.z};
  return e.write_float_array(values);
}

/// 0x92 and two floats x, y.
inline EncodeStatus write_vec2(ValueEncoder& e, mathlib::Vec2 v) {
  const float values[2] = {v.x, v.y};
  return e.write_float_array(values);
}

}  // namespace core::model::document::detail
