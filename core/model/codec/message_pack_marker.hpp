#pragma once

#include <cstdint>

// The first byte of every MessagePack value, as a kind and, for the short
// forms, the number packed into it. Plain value; any thread.
namespace core::model::codec {

struct MessagePackMarker {
  enum class Kind : std::uint8_t {
    PositiveFixint, FixMap, FixArray, FixStr, Null, Reserved, False, True,
    Bin8, Bin16, Bin32, Ext8, Ext16, Ext32, F32, F64,
    U8, U16, U32, U64, I8, I16, I32, I64,
    FixExt1, FixExt2, FixExt4, FixExt8, FixExt16, Str8, Str16, Str32,
    Array16, Array32, Map16, Map32, NegativeFixint,
  };

  Kind kind = Kind::Null;
  /// The packed number of the short forms: a fixint's value (a negative
  /// fixint's low byte), a fixmap's or fixarray's count, a fixstr's length.
  std::uint8_t value = 0;

  /// The marker of a first byte. Pure.
  static MessagePackMarker from_u8(std::uint8_t byte);
  /// The byte: fixed markers 0xc0..0xdf unchanged, the short forms with their
  /// number masked in (a short array 0x90 + (n & 0x0f), a short string
  /// 0xa0 + (n & 0x1f)). Pure.
  std::uint8_t to_u8() const;

  friend bool operator==(const MessagePackMarker&, const MessagePackMarker&) = default;
};

}  // namespace core::model::codec
