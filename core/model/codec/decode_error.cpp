/*
 * Builds the errors of a MessagePack read and puts them into words. A refused value is first
 * captured as a FoundValue, whose description is set into a sentence together with what was
 * expected; that sentence becomes the text of an InvalidData error. Failures with a kind of their
 * own keep their raw details instead and are worded only when to_string is called. In both structs
 * the kind tells which field carries meaning, and the factories leave the other fields at their
 * defaults.
 */
#include "core/model/codec/decode_error.hpp"

#include "support/text.hpp"

#include <fmt/format.h>

#include <cmath>

namespace core::model::codec {

FoundValue FoundValue::of_bool(bool v) {
  FoundValue f;
  f.kind = Kind::Bool;
  f.boolean = v;
  return f;
}

FoundValue FoundValue::of_unsigned(std::uint64_t v) {
  FoundValue f;
  f.kind = Kind::Unsigned;
  f.unsigned_value = v;
  return f;
}

FoundValue FoundValue::of_signed(std::int64_t v) {
  FoundValue f;
  f.kind = Kind::Signed;
  f.signed_value = v;
  return f;
}

FoundValue FoundValue::of_float(double v) {
  FoundValue f;
  f.kind = Kind::Float;
  f.float_value = v;
  return f;
}

FoundValue FoundValue::of_string(std::string v) {
  FoundValue f;
  f.kind = Kind::String;
  f.text = std::move(v);
  return f;
}

// Sets no payload, so it suits kinds whose words need none. Passing Kind::Bool, for example, would
// be described as boolean `false`, from the default field.
FoundValue FoundValue::of_kind(Kind kind) {
  FoundValue f;
  f.kind = kind;
  return f;
}

std::string format_found_float(double value) {
  // NaN and the infinities leave here because the digit handling below expects a number; the sign
  // of a NaN is not shown.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // The shortest digits that read back as the value; {fmt} may choose an
  // exponent form ("1e+20"), which is laid out in plain decimal notation.
  std::string sci = fmt::format("{}", value);
  // Without an exponent the text is already plain decimal: 2.0 arrives as "2" and becomes "2.0",
  // while "0.5" stays as it is.
  if (sci.find('e') == std::string::npos) {
    if (sci.find('.') == std::string::npos) sci += ".0";
    return sci;
  }
  // The sign is set aside so that the mantissa yields digits only, and is put back at the end.
  bool negative = sci[0] == '-';
  std::size_t start = negative ? 1 : 0;
  std::size_t e_pos = sci.find('e');
  std::string mantissa = sci.substr(start, e_pos - start);
  // std::stoi accepts the sign, so "+20" gives 20 and "-07" gives -7.
  int exponent = std::stoi(sci.substr(e_pos + 1));
  std::string digits;
  for (char c : mantissa)
    if (c != '.') digits += c;
  // value = 0.digits... scaled: the decimal point sits after `point` digits.
  int point = exponent + 1;
  std::string out;
  if (point <= 0) {
    // The value is below 1, so zeros fill the gap after the point. 1.5e-07 has digits "15" and
    // point -6, which gives "0.00000015".
    out = "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    // The point lies at or past the last digit, so zeros pad the whole part. 1e+20 has digit "1"
    // and point 21, which gives a 1, twenty zeros and ".0".
    out = digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0') + ".0";
  } else {
    // The point falls inside the digits: "12345" with point 3 gives "123.45".
    out = digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
  }
  return negative ? "-" + out : out;
}

// Reads only the field that belongs to the kind. Signed and unsigned values share the word
// "integer", so the text does not tell which of the two was found.
std::string FoundValue::describe() const {
  switch (kind) {
    case Kind::Unit: return "unit value";
    case Kind::Bool: return boolean ? "boolean `true`" : "boolean `false`";
    case Kind::Unsigned: return fmt::format("integer `{}`", unsigned_value);
    case Kind::Signed: return fmt::format("integer `{}`", signed_value);
    case Kind::Float: return fmt::format("floating point `{}`", format_found_float(float_value));
    case Kind::String: return "string " + support::quote_debug(text);
    case Kind::Bytes: return "byte array";
    case Kind::Sequence: return "sequence";
    case Kind::Map: return "map";
    case Kind::NewtypeStruct: return "newtype struct";
    case Kind::UnitVariant: return "unit variant";
  }
  // Reached only when kind holds a value outside the enumeration.
  return {};
}

// This and the factories below fill just the field their kind uses. Equality compares every field,
// so a stray value in an unused one would make two otherwise equal errors differ.
MessagePackDecodeError MessagePackDecodeError::marker_read(IoError error) {
  MessagePackDecodeError e;
  e.kind = DecodeErrorKind::MarkerReadFailed;
  e.io = std::move(error);
  return e;
}

MessagePackDecodeError MessagePackDecodeError::data_read(IoError error) {
  MessagePackDecodeError e;
  e.kind = DecodeErrorKind::DataReadFailed;
  e.io = std::move(error);
  return e;
}

MessagePackDecodeError MessagePackDecodeError::unexpected_marker(std::uint8_t marker) {
  MessagePackDecodeError e;
  e.kind = DecodeErrorKind::UnexpectedMarker;
  e.marker = marker;
  return e;
}

MessagePackDecodeError MessagePackDecodeError::element_count_mismatch(std::uint32_t count) {
  MessagePackDecodeError e;
  e.kind = DecodeErrorKind::ElementCountMismatch;
  e.count = count;
  return e;
}

MessagePackDecodeError MessagePackDecodeError::invalid_utf8(Utf8Error error) {
  MessagePackDecodeError e;
  e.kind = DecodeErrorKind::InvalidUtf8;
  e.utf8 = error;
  return e;
}

MessagePackDecodeError MessagePackDecodeError::nesting_too_deep() {
  MessagePackDecodeError e;
  e.kind = DecodeErrorKind::NestingTooDeep;
  return e;
}

// The message factories below all end here, so their errors share the kind InvalidData and differ
// only in the text.
MessagePackDecodeError MessagePackDecodeError::custom(std::string text) {
  MessagePackDecodeError e;
  e.kind = DecodeErrorKind::InvalidData;
  e.text = std::move(text);
  return e;
}

MessagePackDecodeError MessagePackDecodeError::invalid_type(const FoundValue& found, std::string_view expected) {
  return custom(fmt::format("invalid type: {}, expected {}", found.describe(), expected));
}

MessagePackDecodeError MessagePackDecodeError::invalid_value(const FoundValue& found, std::string_view expected) {
  return custom(fmt::format("invalid value: {}, expected {}", found.describe(), expected));
}

MessagePackDecodeError MessagePackDecodeError::invalid_length(std::size_t count, std::string_view expected) {
  return custom(fmt::format("invalid length {}, expected {}", count, expected));
}

MessagePackDecodeError MessagePackDecodeError::missing_field(std::string_view name) {
  return custom(fmt::format("missing field `{}`", name));
}

MessagePackDecodeError MessagePackDecodeError::duplicate_field(std::string_view name) {
  return custom(fmt::format("duplicate field `{}`", name));
}

MessagePackDecodeError MessagePackDecodeError::unknown_variant(std::string_view name,
                                                               std::span<const std::string_view> names) {
  std::string list;
  // The wording depends on the number of names: `a`, then `a` or `b`, then one of `a`, `b`, `c`.
  // The size is settled before any element is read, so an empty list is never indexed.
  if (names.size() == 1) {
    list = fmt::format("`{}`", names[0]);
  } else if (names.size() == 2) {
    list = fmt::format("`{}` or `{}`", names[0], names[1]);
  } else if (names.empty()) {
    list = "there are no variants";
  } else {
    list = "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
      // The separator goes before each name but the first, which leaves none trailing.
      if (i > 0) list += ", ";
      list += fmt::format("`{}`", names[i]);
    }
  }
  return custom(fmt::format("unknown variant `{}`, expected {}", name, list));
}

std::string MessagePackDecodeError::to_string() const {
  switch (kind) {
    case DecodeErrorKind::MarkerReadFailed: return fmt::format("I/O error while reading a marker: {}", io.message);
    case DecodeErrorKind::DataReadFailed: return fmt::format("I/O error while reading data: {}", io.message);
    // Pads to two hex digits, so marker 5 would print as 0x05 and 0xc1 prints as 0xc1.
    case DecodeErrorKind::UnexpectedMarker: return fmt::format("unexpected marker 0x{:02x}", marker);
    case DecodeErrorKind::ElementCountMismatch:
      return fmt::format("container had a different number of elements, expected {}", count);
    case DecodeErrorKind::InvalidData: return text;
    case DecodeErrorKind::InvalidUtf8:
      // Gives only the length of the valid prefix, not the offending bytes.
      return fmt::format("string is not valid UTF-8 after {} valid bytes", utf8.valid_up_to);
    case DecodeErrorKind::NestingTooDeep: return "nesting limit exceeded";
  }
  return text;
}

}  // namespace core::model::codec
