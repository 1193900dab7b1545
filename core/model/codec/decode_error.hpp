#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/model/codec/io_error.hpp"
#include "core/model/codec/utf8.hpp"

// The one error of every MessagePack reader (documents and history
// snapshots) and the words its texts are made of. Plain values; any thread.
namespace core::model::codec {

/// The kinds of decode failure, in this order.
enum class DecodeErrorKind {
  MarkerReadFailed,      ///< the source failed or ended while a marker was read
  DataReadFailed,        ///< the source failed or ended inside a value's payload
  UnexpectedMarker,      ///< 0xc1; a container where a number or boolean is read; a non-nil unit-variant value
  ElementCountMismatch,  ///< an array longer than its fixed target; an enum map of other than one entry
  InvalidData,           ///< a refusal with a text
  InvalidUtf8,           ///< a string that is not UTF-8 where neither text nor bytes are taken
  NestingTooDeep,        ///< the nesting budget ran out
};

/// What a refused value was found to be; gives the words of the texts.
struct FoundValue {
  enum class Kind { Unit, Bool, Unsigned, Signed, Float, String, Bytes, Sequence, Map, NewtypeStruct, UnitVariant };
  Kind kind = Kind::Unit;
  bool boolean = false;
  std::uint64_t unsigned_value = 0;
  std::int64_t signed_value = 0;
  double float_value = 0;
  std::string text;

  /// The found value of each kind.
  static FoundValue unit() { return {}; }
  static FoundValue of_bool(bool v);
  static FoundValue of_unsigned(std::uint64_t v);
  static FoundValue of_signed(std::int64_t v);
  static FoundValue of_float(double v);
  static FoundValue of_string(std::string v);
  static FoundValue of_kind(Kind kind);

  /// The words: "unit value", "boolean `true`", "integer `-3`", "floating
  /// point `2.0`", "string \"a\\\"b\"", "byte array", "sequence", "map",
  /// "newtype struct", "unit variant".
  std::string describe() const;
};

/// A finite float in plain decimal notation with the shortest digits that
/// read back as the value and ".0" when no decimal point appears; "inf",
/// "-inf" and "NaN" otherwise.
std::string format_found_float(double value);

/// A decode failure. The first failure of a read ends the whole read and
/// travels up unchanged.
struct MessagePackDecodeError {
  DecodeErrorKind kind = DecodeErrorKind::InvalidData;
  IoError io;               ///< MarkerReadFailed, DataReadFailed
  std::uint8_t marker = 0;  ///< UnexpectedMarker
  std::uint32_t count = 0;  ///< ElementCountMismatch
  std::string text;         ///< InvalidData
  Utf8Error utf8;           ///< InvalidUtf8

  /// The errors of each kind, carrying what the kind carries.
  static MessagePackDecodeError marker_read(IoError error);
  static MessagePackDecodeError data_read(IoError error);
  static MessagePackDecodeError unexpected_marker(std::uint8_t marker);
  static MessagePackDecodeError element_count_mismatch(std::uint32_t count);
  static MessagePackDecodeError invalid_utf8(Utf8Error error);
  static MessagePackDecodeError nesting_too_deep();
  /// InvalidData holding `text` unchanged.
  static MessagePackDecodeError custom(std::string text);

  /// "invalid type: {found}, expected {expected}".
  static MessagePackDecodeError invalid_type(const FoundValue& found, std::string_view expected);
  /// "invalid value: {found}, expected {expected}".
  static MessagePackDecodeError invalid_value(const FoundValue& found, std::string_view expected);
  /// "invalid length {count}, expected {expected}".
  static MessagePackDecodeError invalid_length(std::size_t count, std::string_view expected);
  /// "missing field `{name}`".
  static MessagePackDecodeError missing_field(std::string_view name);
  /// "duplicate field `{name}`".
  static MessagePackDecodeError duplicate_field(std::string_view name);
  /// "unknown variant `{name}`, expected {list}": one name, two joined by
  /// " or ", three or more after "one of " separated by ", ", each in
  /// backquotes, in declaration order.
  static MessagePackDecodeError unknown_variant(std::string_view name, std::span<const std::string_view> names);

  /// A one-line description for diagnostics (the text itself for InvalidData).
  std::string to_string() const;
  friend bool operator==(const MessagePackDecodeError&, const MessagePackDecodeError&) = default;
};

}  // namespace core::model::codec
