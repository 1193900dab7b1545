#pragma once

#include <cstdint>

// The first byte of every MessagePack value, as a kind and, for the short
// forms, the number packed into it: the one place that knows which byte is
// which marker. The encoder takes its marker bytes from here and the decoder
// classifies the bytes it reads through here. Plain value; any thread.
namespace core::model::codec {

struct MessagePackMarker {
  // The fixed markers (Null to Map32) stand in the order of their bytes
  // 0xc0 to 0xdf, so that a fixed marker's byte is its distance from Null
  // past 0xc0; the asserts below the struct hold the order.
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
  static constexpr MessagePackMarker from_u8(std::uint8_t byte);
  /// The byte: fixed markers 0xc0..0xdf unchanged, the short forms with their
  /// number masked in (a short array 0x90 + (n & 0x0f), a short string
  /// 0xa0 + (n & 0x1f)). Pure.
  constexpr std::uint8_t to_u8() const;

  friend bool operator==(const MessagePackMarker&, const MessagePackMarker&) = default;
};

static_assert(static_cast<int>(MessagePackMarker::Kind::Map32) - static_cast<int>(MessagePackMarker::Kind::Null) ==
              0xdf - 0xc0);
static_assert(static_cast<int>(MessagePackMarker::Kind::Str8) - static_cast<int>(MessagePackMarker::Kind::Null) ==
              0xd9 - 0xc0);

// Defined here so that the encoder's constant markers cost nothing and the
// decoder's classification of every byte it reads stays inline.
constexpr MessagePackMarker MessagePackMarker::from_u8(std::uint8_t byte) {
  if (byte <= 0x7f) return {Kind::PositiveFixint, byte};
  if (byte <= 0x8f) return {Kind::FixMap, static_cast<std::uint8_t>(byte & 0x0f)};
  if (byte <= 0x9f) return {Kind::FixArray, static_cast<std::uint8_t>(byte & 0x0f)};
  if (byte <= 0xbf) return {Kind::FixStr, static_cast<std::uint8_t>(byte & 0x1f)};
  if (byte >= 0xe0) return {Kind::NegativeFixint, byte};
  return {static_cast<Kind>(static_cast<int>(Kind::Null) + (byte - 0xc0)), 0};
}

constexpr std::uint8_t MessagePackMarker::to_u8() const {
  switch (kind) {
    case Kind::PositiveFixint: return static_cast<std::uint8_t>(value & 0x7f);
    case Kind::FixMap: return static_cast<std::uint8_t>(0x80 | (value & 0x0f));
    case Kind::FixArray: return static_cast<std::uint8_t>(0x90 | (value & 0x0f));
    case Kind::FixStr: return static_cast<std::uint8_t>(0xa0 | (value & 0x1f));
    case Kind::NegativeFixint: return static_cast<std::uint8_t>(0xe0 | value);
    default: return static_cast<std::uint8_t>(0xc0 + (static_cast<int>(kind) - static_cast<int>(Kind::Null)));
  }
}

}  // namespace core::model::codec
