#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/model/codec/byte_sink.hpp"
#include "core/model/codec/io_error.hpp"
#include "mathlib/color/blend_mode.hpp"

// The one MessagePack writer of documents and history snapshots. Its
// conventions are fixed: records are maps keyed by field name in declaration
// order, integers take their smallest form, floats are 32-bit, enum variants
// are their names (a one-entry map when they carry a payload), absent
// optionals are nil, only plain-data arrays are byte strings, and the
// encoder is not human-readable (stamped numbers are one-float arrays). All
// numbers of the structure are big-endian.
namespace core::model::codec {

/// What went wrong while encoding.
enum class EncodeErrorKind {
  MarkerWriteFailed,  ///< the sink failed on the first byte of a value or header
  DataWriteFailed,    ///< the sink failed on a later byte (length, number, text, content)
  Message,            ///< a serialiser refused a value with a text
};

/// The error of a failed encoding. Plain value.
struct MessagePackEncodeError {
  EncodeErrorKind kind = EncodeErrorKind::Message;
  IoError io;        ///< the sink's error (write failures)
  std::string text;  ///< the refusal text (Message)

  /// The errors of each kind.
  static MessagePackEncodeError marker_write(IoError error);
  static MessagePackEncodeError data_write(IoError error);
  static MessagePackEncodeError message(std::string text);
  /// A one-line description for diagnostics.
  std::string to_string() const;
  friend bool operator==(const MessagePackEncodeError&, const MessagePackEncodeError&) = default;
};

/// The error of a value that is held for writing elsewhere: the message
/// "already mutably borrowed".
MessagePackEncodeError make_borrow_error();

using EncodeStatus = std::expected<void, MessagePackEncodeError>;

/// Writes MessagePack values into a byte sink. Holds a reference to the sink,
/// which its creator owns and keeps alive until the encoder is done. The
/// first failure is kept: every later operation writes nothing and returns
/// it again. One writer, one thread.
class ValueEncoder {
 public:
  /// Writes into `sink`, which must outlive the encoder.
  explicit ValueEncoder(ByteSink& sink) : sink_(&sink) {}

  /// The encoder is never human-readable; values whose form depends on it
  /// take their compact form.
  static constexpr bool is_human_readable() { return false; }

  /// Nil, 0xc0 (an absent optional value).
  EncodeStatus write_nil();
  /// 0xc2 or 0xc3.
  EncodeStatus write_bool(bool value);
  /// The smallest unsigned form: fixint, 0xcc, 0xcd, 0xce or 0xcf.
  EncodeStatus write_unsigned(std::uint64_t value);
  /// Negative values in the smallest signed form (negative fixint, 0xd0,
  /// 0xd1, 0xd2; 0xd3 below the 32-bit range), zero and above as unsigned.
  EncodeStatus write_signed(std::int64_t value);
  /// 0xca and the IEEE-754 bit pattern, unchanged (NaN payloads included).
  EncodeStatus write_f32(float value);
  /// String header by byte count (fixstr, 0xd9, 0xda, 0xdb), then the bytes.
  /// A text over 4294967295 bytes is refused with a message; nothing is written.
  EncodeStatus write_string(std::string_view text);
  /// Byte-string header for `length` bytes (0xc4, 0xc5, 0xc6); the caller
  /// writes the content with `write_data`.
  EncodeStatus write_byte_string_header(std::uint32_t length);
  /// A whole byte string: header and content. This is the written form of
  /// plain-data arrays (elements' memory, little-endian numbers). Over
  /// 4294967295 bytes: refused with a message, nothing written.
  EncodeStatus write_byte_string(std::span<const std::uint8_t> bytes);
  /// Bytes that follow a header already written; a failure is a data-write
  /// failure.
  EncodeStatus write_data(std::span<const std::uint8_t> bytes);
  /// Pre-encoded bytes of a whole value (a constant key or header): the first
  /// byte counts as a marker, the rest as data.
  EncodeStatus write_encoded(std::span<const std::uint8_t> bytes);
  /// Array header for `count` elements (fixarray, 0xdc, 0xdd).
  EncodeStatus write_sequence_header(std::uint32_t count);
  /// Ends a sequence whose header came first: writes nothing.
  EncodeStatus end_sequence();
  /// Map header for `count` entries (fixmap, 0xde, 0xdf); a record's header.
  EncodeStatus write_map_header(std::uint32_t count);
  /// A record key: the field's name as a string.
  EncodeStatus write_key(std::string_view name) { return write_string(name); }
  /// The key, then 0xc2 or 0xc3.
  EncodeStatus write_bool_field(std::string_view key, bool value);
  /// The key, then the float.
  EncodeStatus write_float_field(std::string_view key, float value);
  /// The key, then an array of the two floats.
  EncodeStatus write_float_pair_field(std::string_view key, float first, float second);
  /// A colour record: 0x84 and "r", "g", "b", "a", each a float.
  EncodeStatus write_color(float r, float g, float b, float a);
  /// One float element of a fixed array whose header was written.
  EncodeStatus write_float_element(float value) { return write_f32(value); }
  /// Ends a fixed array whose header came first: writes nothing.
  EncodeStatus end_fixed_array();
  /// An array header and the floats in order: vectors (x, y, z, w) and
  /// matrices (column by column, each from its first row).
  EncodeStatus write_float_array(std::span<const float> values);
  /// A stamped number in the compact form: 0x91 and the float.
  EncodeStatus write_stamped_number(float value);
  /// An enum variant without payload: its name as a string.
  EncodeStatus write_unit_variant(std::string_view name) { return write_string(name); }
  /// Opens an enum variant with a payload: 0x81 and the name; the caller
  /// writes the payload next.
  EncodeStatus write_variant_header(std::string_view name);
  /// The entry "blend_mode" with the mode's stored name.
  EncodeStatus write_blend_mode_field(mathlib::color::BlendMode mode);
  /// Refuses a value with a text: the message kind is kept as the failure.
  MessagePackEncodeError fail_with_message(std::string text);

  /// The kept failure, if any.
  const std::optional<MessagePackEncodeError>& failure() const { return failure_; }

 private:
  EncodeStatus put_marker(std::uint8_t marker);
  EncodeStatus put_data(std::span<const std::uint8_t> bytes);
  EncodeStatus put_header(std::uint8_t marker, std::uint64_t length, int length_bytes);
  // The paths of a sink without room in its memory window, kept out of line
  // so that the common path stays small.
  EncodeStatus put_header_through_sink(std::uint8_t marker, std::uint64_t length, int length_bytes);
  EncodeStatus write_string_through_sink(std::string_view text);

  ByteSink* sink_;
  std::optional<MessagePackEncodeError> failure_;
};

}  // namespace core::model::codec
