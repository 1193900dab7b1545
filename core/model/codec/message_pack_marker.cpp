/*
 * Converts between a MessagePack first byte and its kind plus packed number. Range checks and
 * masks handle the short forms, while one table serves the fixed markers in both directions:
 * indexed by byte when reading, searched by kind when writing.
 */
#include "core/model/codec/message_pack_marker.hpp"

namespace core::model::codec {

namespace {

// The fixed markers 0xc0 to 0xdf in byte order.
constexpr MessagePackMarker::Kind kFixed[32] = {
    MessagePackMarker::Kind::Null,     MessagePackMarker::Kind::Reserved, MessagePackMarker::Kind::False,
    MessagePackMarker::Kind::True,     MessagePackMarker::Kind::Bin8,     MessagePackMarker::Kind::Bin16,
    MessagePackMarker::Kind::Bin32,    MessagePackMarker::Kind::Ext8,     MessagePackMarker::Kind::Ext16,
    MessagePackMarker::Kind::Ext32,    MessagePackMarker::Kind::F32,      MessagePackMarker::Kind::F64,
    MessagePackMarker::Kind::U8,       MessagePackMarker::Kind::U16,      MessagePackMarker::Kind::U32,
    MessagePackMarker::Kind::U64,      MessagePackMarker::Kind::I8,       MessagePackMarker::Kind::I16,
    MessagePackMarker::Kind::I32,      MessagePackMarker::Kind::I64,      MessagePackMarker::Kind::FixExt1,
    MessagePackMarker::Kind::FixExt2,  MessagePackMarker::Kind::FixExt4,  MessagePackMarker::Kind::FixExt8,
    MessagePackMarker::Kind::FixExt16, MessagePackMarker::Kind::Str8,     MessagePackMarker::Kind::Str16,
    MessagePackMarker::Kind::Str32,    MessagePackMarker::Kind::Array16,  MessagePackMarker::Kind::Array32,
    MessagePackMarker::Kind::Map16,    MessagePackMarker::Kind::Map32,
};

}  // namespace

// The ascending tests rely on their order, each taking what the earlier ones left. For example,
// 0x93 becomes FixArray with 3 and 0xa5 becomes FixStr with 5.
MessagePackMarker MessagePackMarker::from_u8(std::uint8_t byte) {
  if (byte <= 0x7f) return {Kind::PositiveFixint, byte};
  if (byte <= 0x8f) return {Kind::FixMap, static_cast<std::uint8_t>(byte & 0x0f)};
  if (byte <= 0x9f) return {Kind::FixArray, static_cast<std::uint8_t>(byte & 0x0f)};
  if (byte <= 0xbf) return {Kind::FixStr, static_cast<std::uint8_t>(byte & 0x1f)};
  if (byte >= 0xe0) return {Kind::NegativeFixint, byte};
  // Only 0xc0 to 0xdf get here, so the index stays within 0 to 31: 0xd9 gives 25, which is Str8.
  return {kFixed[byte - 0xc0], 0};
}

std::uint8_t MessagePackMarker::to_u8() const {
  switch (kind) {
    case Kind::PositiveFixint: return static_cast<std::uint8_t>(value & 0x7f);
    case Kind::FixMap: return static_cast<std::uint8_t>(0x80 | (value & 0x0f));
    case Kind::FixArray: return static_cast<std::uint8_t>(0x90 | (value & 0x0f));
    case Kind::FixStr: return static_cast<std::uint8_t>(0xa0 | (value & 0x1f));
    // The value is already the whole low byte, so 0xff (-1) comes back as 0xff.
    case Kind::NegativeFixint: return static_cast<std::uint8_t>(0xe0 | value);
    default:
      for (std::uint8_t i = 0; i < 32; ++i)
        if (kFixed[i] == kind) return static_cast<std::uint8_t>(0xc0 + i);
      // The table holds every fixed kind, so only a value outside the enumeration ends here, as
      // the reserved byte.
      return 0xc1;
  }
}

}  // namespace core::model::codec
