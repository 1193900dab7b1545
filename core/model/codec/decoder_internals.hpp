#pragma once

// Byte-level machinery of ValueDecoder shared by its source files; not for
// use outside the codec.

#include <cstdint>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/codec/value_decoder.hpp"

namespace core::model::codec {

/// The MessagePack families a marker byte belongs to.
enum class MarkerFamily : std::uint8_t { Nil, Reserved, Bool, Unsigned, Signed, Float32, Float64, Str, Bin, Array, Map, Ext };

/// A classified marker: its family and how its length or value is given.
struct MarkerInfo {
  MarkerFamily family;
  std::uint8_t payload_bytes;  ///< bytes of the number, or of the length field (0: inline)
  std::uint32_t inline_value;  ///< fixint value, fix-container length, fixext data length
};

MarkerInfo classify_marker(std::uint8_t marker);

/// A nil, boolean, integer or float with its payload read.
struct Scalar {
  MarkerFamily family = MarkerFamily::Nil;
  bool boolean = false;
  std::uint64_t unsigned_value = 0;
  std::int64_t signed_value = 0;
  float f32 = 0;
  double f64 = 0;

  FoundValue found() const;
};

/// The error of an allocation that failed while a value was read.
inline MessagePackDecodeError out_of_memory() { return MessagePackDecodeError::data_read(out_of_memory_error()); }

/// Runs `read` (a reader returning DecodeResult or DecodeStatus) and turns a
/// failed allocation inside it, the decoder's or a caller's callback's, into
/// the out-of-memory error: bad data must never end the program.
template <typename Read>
auto guard_allocation(Read&& read) -> decltype(read()) {
  try {
    return read();
  } catch (const std::bad_alloc&) {
    return std::unexpected(out_of_memory());
  }
}

struct DecoderInternals {
  static DecodeResult<std::uint8_t> take_marker(ValueDecoder& d);
  static void keep_marker(ValueDecoder& d, std::uint8_t marker) { d.kept_marker_ = marker; }
  static std::optional<std::uint8_t> take_offered_byte(ValueDecoder& d) {
    auto b = d.offered_byte_;
    d.offered_byte_.reset();
    return b;
  }
  static void offer_byte(ValueDecoder& d, std::uint8_t b) { d.offered_byte_ = b; }
  /// Drops an offered byte that a callback did not read.
  static void settle_offered_byte(ValueDecoder& d);
  /// Big-endian number of `count` bytes after a marker (DataReadFailed).
  static DecodeResult<std::uint64_t> read_big_endian(ValueDecoder& d, int count);
  /// The length or count of a string, byte string, extension, array or map.
  static DecodeResult<std::uint32_t> read_length(ValueDecoder& d, const MarkerInfo& info);
  /// Reads `n` bytes into the scratch buffer, growing it only as bytes arrive.
  static DecodeStatus read_body(ValueDecoder& d, std::size_t n);
  /// Appends `n` bytes to `out`, growing it only as bytes arrive (never by
  /// the announced length). A buffer that cannot grow is DataReadFailed with
  /// the out-of-memory error.
  static DecodeStatus append_body(ValueDecoder& d, std::size_t n, std::vector<std::uint8_t>& out);
  static DecodeStatus append_body(ValueDecoder& d, std::size_t n, std::string& out);
  /// Reads past `n` bytes without keeping them (skipped values).
  static DecodeStatus discard_body(ValueDecoder& d, std::uint64_t n);
  static std::span<const std::uint8_t> scratch(const ValueDecoder& d) { return d.scratch_; }
  static std::vector<std::uint8_t> take_scratch(ValueDecoder& d) { return std::move(d.scratch_); }
  static DecodeStatus enter_nesting(ValueDecoder& d);
  static void leave_nesting(ValueDecoder& d) { ++d.budget_; }
  /// Reads the payload of a scalar marker.
  static DecodeResult<Scalar> read_scalar(ValueDecoder& d, std::uint8_t marker, const MarkerInfo& info);
  /// The next value as a number or boolean: an offered byte, or a scalar
  /// marker with its payload; anything else is UnexpectedMarker.
  static DecodeResult<Scalar> read_number_like(ValueDecoder& d);
  /// The refusal of a value whose marker was taken, against `expected`:
  /// scalars are read and named, strings are read (not UTF-8: InvalidUtf8),
  /// byte strings are read, containers take a nesting level first, 0xc1 is
  /// UnexpectedMarker. A read failure on the way is returned instead.
  static MessagePackDecodeError refuse(ValueDecoder& d, std::uint8_t marker, std::string_view expected);
};

}  // namespace core::model::codec
