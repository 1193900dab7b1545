/*
 * Copies one MessagePack value from a decoder into a byte buffer, and can later describe it from
 * those bytes alone. copy_value appends each marker, its field and its body, and calls itself for
 * elements, so nested values end up flat in one vector. found() runs a fresh decoder over that
 * vector and stops at the outermost value, so containers are named without reading their elements.
 */
#include "core/model/codec/buffered_value.hpp"

#include "core/model/codec/decoder_internals.hpp"
#include "core/model/codec/message_pack_marker.hpp"

namespace core::model::codec {

namespace {

using I = DecoderInternals;

// Copies one value from `d` into `out` byte for byte, checking it as it goes:
// the marker, its length or number field, then the body or the elements.
DecodeStatus copy_value(ValueDecoder& d, std::vector<std::uint8_t>& out) {
  // An offered byte comes without a marker, so one is written first to keep the buffer a complete
  // value.
  if (auto b = I::take_offered_byte(d)) {
    out.push_back(MessagePackMarker{MessagePackMarker::Kind::U8}.to_u8());
    out.push_back(*b);
    return {};
  }
  auto m = I::take_marker(d);
  if (!m) return std::unexpected(std::move(m.error()));
  MarkerInfo info = classify_marker(*m);
  switch (info.family) {
    case MarkerFamily::Ext: return std::unexpected(I::refuse(d, *m, "any value"));
    case MarkerFamily::Reserved: return std::unexpected(MessagePackDecodeError::unexpected_marker(*m));
    default: break;
  }
  out.push_back(*m);
  // The number, or the length or count field, as it stands.
  const std::size_t field_at = out.size();
  if (auto field = I::append_body(d, info.payload_bytes, out); !field) return field;
  std::uint64_t length = info.inline_value;
  // The field is big-endian, so the bytes just appended give the length: 01 2c is 1 * 256 + 44 =
  // 300. Without a field, the length is the one held in the marker itself.
  if (info.payload_bytes > 0) {
    length = 0;
    for (std::size_t i = field_at; i < out.size(); ++i) length = (length << 8) | out[i];
  }
  switch (info.family) {
    case MarkerFamily::Str:
    case MarkerFamily::Bin: return I::append_body(d, static_cast<std::size_t>(length), out);
    case MarkerFamily::Array:
    case MarkerFamily::Map: {
      if (auto level = I::enter_nesting(d); !level) return level;
      // A map counts pairs, so 3 entries mean 6 values to copy; 64 bits hold twice the largest
      // 32-bit count.
      const std::uint64_t values = info.family == MarkerFamily::Map ? 2 * length : length;
      for (std::uint64_t i = 0; i < values; ++i)
        if (auto item = copy_value(d, out); !item) return item;
      I::leave_nesting(d);
      return {};
    }
    default: return {};  // nil, booleans and numbers: the field was the whole value
  }
}

}  // namespace

FoundValue BufferedValue::found() const {
  MemorySource source(bytes_);
  ValueDecoder d(source);
  auto m = I::take_marker(d);
  if (!m) return FoundValue::unit();
  MarkerInfo info = classify_marker(*m);
  switch (info.family) {
    case MarkerFamily::Str: {
      auto n = I::read_length(d, info);
      if (!n || !I::read_body(d, *n)) return FoundValue::unit();
      auto text = I::scratch(d);
      // A true result means the text is not UTF-8, so it is described as bytes and never quoted.
      if (check_utf8(text)) return FoundValue::of_kind(FoundValue::Kind::Bytes);
      return FoundValue::of_string(std::string(reinterpret_cast<const char*>(text.data()), text.size()));
    }
    case MarkerFamily::Bin: return FoundValue::of_kind(FoundValue::Kind::Bytes);
    case MarkerFamily::Array: return FoundValue::of_kind(FoundValue::Kind::Sequence);
    case MarkerFamily::Map: return FoundValue::of_kind(FoundValue::Kind::Map);
    default: {
      auto s = I::read_scalar(d, *m, info);
      return s ? s->found() : FoundValue::unit();
    }
  }
}

DecodeResult<BufferedValue> read_buffered_value(ValueDecoder& d) {
  return guard_allocation([&]() -> DecodeResult<BufferedValue> {
    BufferedValue value;
    if (auto copied = copy_value(d, value.bytes_); !copied) return std::unexpected(std::move(copied.error()));
    return value;
  });
}

}  // namespace core::model::codec
