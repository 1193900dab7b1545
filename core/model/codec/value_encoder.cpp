/*
 * Turns values into MessagePack bytes by choosing a header form from the size of the value and
 * passing the bytes on to a sink. The typed writers reduce to a marker, a marker with a big-endian
 * number, or a run of data, and records are built from those by writing a key and then its value.
 * All of them share one kept failure, so a caller may stop at the first error or find it again at
 * an end call. Headers go out before their content and no count is kept, so the caller must write
 * exactly as many elements or entries as it announced.
 */
#include "core/model/codec/value_encoder.hpp"

#include "core/model/codec/message_pack_marker.hpp"

#include <fmt/format.h>

#include <array>
#include <cstring>
#include <bit>
#include <limits>

namespace core::model::codec {

MessagePackEncodeError MessagePackEncodeError::marker_write(IoError error) {
  return {EncodeErrorKind::MarkerWriteFailed, std::move(error), {}};
}

MessagePackEncodeError MessagePackEncodeError::data_write(IoError error) {
  return {EncodeErrorKind::DataWriteFailed, std::move(error), {}};
}

MessagePackEncodeError MessagePackEncodeError::message(std::string text) {
  return {EncodeErrorKind::Message, {}, std::move(text)};
}

std::string MessagePackEncodeError::to_string() const {
  // Each kind reads only the member its factory filled: the write failures leave `text` empty, and
  // a message leaves `io` at its default.
  switch (kind) {
    case EncodeErrorKind::MarkerWriteFailed:
      return fmt::format("failed to write a marker: {}", io.message);
    case EncodeErrorKind::DataWriteFailed:
      return fmt::format("failed to write data: {}", io.message);
    case EncodeErrorKind::Message:
      return text;
  }
  return text;
}

// Builds the error only. It becomes an encoder's kept failure only if its text also goes through
// `fail_with_message`.
MessagePackEncodeError make_borrow_error() { return MessagePackEncodeError::message("already mutably borrowed"); }

namespace {

using Kind = MessagePackMarker::Kind;

// The byte of a marker kind: of a fixed marker, or of a short form packing
// `n` (a fixint's value, a fixmap's or fixarray's count, a fixstr's length).
constexpr std::uint8_t marker_byte(Kind kind, std::uint64_t n = 0) {
  // The cast keeps the low byte, which is what a negative fixint needs: -32 as 64 bits ends in
  // 0xe0, and -1 ends in 0xff.
  return MessagePackMarker{kind, static_cast<std::uint8_t>(n)}.to_u8();
}

// Big-endian bytes of the low `count` (1, 2, 4 or 8) bytes of `value`, each
// width one byte-swapped store.
void put_big_endian(std::uint8_t* out, std::uint64_t value, int count) {
  switch (count) {
    case 1: out[0] = static_cast<std::uint8_t>(value); return;
    case 2: {
      // The swap is unconditional, so it relies on a little-endian host: 0x012c becomes 0x2c01 and
      // lies in memory as 01 2c.
      const auto v = __builtin_bswap16(static_cast<std::uint16_t>(value));
      // `out` usually sits one byte past a marker and may be unaligned, so the number is stored
      // with memcpy and not through a wider pointer.
      std::memcpy(out, &v, 2);
      return;
    }
    case 4: {
      const auto v = __builtin_bswap32(static_cast<std::uint32_t>(value));
      std::memcpy(out, &v, 4);
      return;
    }
    default: {
      const auto v = __builtin_bswap64(value);
      std::memcpy(out, &v, 8);
      return;
    }
  }
}

// Copies a short text (below 32 bytes) with fixed-size moves the compiler
// keeps inline: two overlapping moves cover every length of a size class.
void copy_short(std::uint8_t* out, const char* text, std::size_t n) {
  // For n = 20 the first move covers bytes 0 to 15 and the second 4 to 19. Bytes 4 to 15 are
  // written twice with the same content, and nothing outside the text is read or written. The
  // class limits matter: with n below 16, `n - 16` would wrap around.
  if (n >= 16) {
    std::memcpy(out, text, 16);
    std::memcpy(out + n - 16, text + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(out, text, 8);
    std::memcpy(out + n - 8, text + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(out, text, 4);
    std::memcpy(out + n - 4, text + n - 4, 4);
  } else {
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(text[i]);
  }
}

}  // namespace

// Every write first tries the sink's memory window (a memory sink's free
// room): one store or copy and no call. Only when the window is missing or
// full does the byte run go through the sink's `write`, whose failure is then
// attributed to the marker or the data as before. Both paths put the same
// bytes in the same order.

EncodeStatus ValueEncoder::put_marker(std::uint8_t marker) {
  if (failure_) [[unlikely]]
    return std::unexpected(*failure_);
  if (sink_->window_next_ != sink_->window_end_) [[likely]] {
    *sink_->window_next_++ = marker;
    return {};
  }
  auto written = sink_->write(std::span(&marker, 1));
  if (!written) {
    failure_ = MessagePackEncodeError::marker_write(std::move(written.error()));
    return std::unexpected(*failure_);
  }
  return {};
}

EncodeStatus ValueEncoder::put_data(std::span<const std::uint8_t> bytes) {
  if (failure_) [[unlikely]]
    return std::unexpected(*failure_);
  // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes. The
  // kept failure is tested first, so it is still reported for an empty run.
  if (bytes.empty()) return {};
  // The run is never split: if it does not fit the window whole, all of it goes through `write`.
  if (bytes.size() <= static_cast<std::size_t>(sink_->window_end_ - sink_->window_next_)) [[likely]] {
    std::memcpy(sink_->window_next_, bytes.data(), bytes.size());
    sink_->window_next_ += bytes.size();
    return {};
  }
  auto written = sink_->write(bytes);
  if (!written) {
    failure_ = MessagePackEncodeError::data_write(std::move(written.error()));
    return std::unexpected(*failure_);
  }
  return {};
}

EncodeStatus ValueEncoder::put_header(std::uint8_t marker, std::uint64_t length, int length_bytes) {
  // The comparison is strict because the marker needs a byte too: a 2-byte length needs 3 free
  // bytes, so room for 3 passes and room for 2 does not. A kept failure also takes the slower
  // path, where `put_marker` returns it.
  if (!failure_ && static_cast<std::size_t>(sink_->window_end_ - sink_->window_next_) >
                       static_cast<std::size_t>(length_bytes)) [[likely]] {
    std::uint8_t* out = sink_->window_next_;
    out[0] = marker;
    put_big_endian(out + 1, length, length_bytes);
    sink_->window_next_ = out + 1 + length_bytes;
    return {};
  }
  return put_header_through_sink(marker, length, length_bytes);
}

// Writes marker and length separately so that a failure gets the right kind. The window may still
// take part: with 2 bytes free and a 4-byte length, the marker goes into the window and the
// length, too long for the 1 byte left, goes through `write`.
[[gnu::noinline]] EncodeStatus ValueEncoder::put_header_through_sink(std::uint8_t marker, std::uint64_t length,
                                                                     int length_bytes) {
  if (auto m = put_marker(marker); !m) return m;
  std::array<std::uint8_t, 8> bytes{};
  put_big_endian(bytes.data(), length, length_bytes);
  return put_data(std::span(bytes.data(), static_cast<std::size_t>(length_bytes)));
}

EncodeStatus ValueEncoder::write_nil() { return put_marker(marker_byte(Kind::Null)); }

EncodeStatus ValueEncoder::write_bool(bool value) { return put_marker(marker_byte(value ? Kind::True : Kind::False)); }

// The limits rise, so the first one that holds gives the shortest form. 200 is above 0x7f and
// becomes cc c8; 300 is above 0xff and becomes cd 01 2c.
EncodeStatus ValueEncoder::write_unsigned(std::uint64_t value) {
  if (value <= 0x7f) return put_marker(marker_byte(Kind::PositiveFixint, value));
  if (value <= 0xff) return put_header(marker_byte(Kind::U8), value, 1);
  if (value <= 0xffff) return put_header(marker_byte(Kind::U16), value, 2);
  if (value <= 0xffffffffu) return put_header(marker_byte(Kind::U32), value, 4);
  return put_header(marker_byte(Kind::U64), value, 8);
}

EncodeStatus ValueEncoder::write_signed(std::int64_t value) {
  if (value >= 0) return write_unsigned(static_cast<std::uint64_t>(value));
  // The conversion keeps the two's complement pattern, and the header stores only its low bytes.
  // -200 misses the 8-bit range, fits 16 bits and becomes d1 ff 38.
  auto bits = static_cast<std::uint64_t>(value);
  if (value >= -32) return put_marker(marker_byte(Kind::NegativeFixint, bits));
  if (value >= -128) return put_header(marker_byte(Kind::I8), bits, 1);
  if (value >= -32768) return put_header(marker_byte(Kind::I16), bits, 2);
  if (value >= std::numeric_limits<std::int32_t>::min()) return put_header(marker_byte(Kind::I32), bits, 4);
  return put_header(marker_byte(Kind::I64), bits, 8);
}

EncodeStatus ValueEncoder::write_f32(float value) {
  // The bits are copied without numeric conversion: 1.0f is 0x3f800000 and is written as ca 3f 80
  // 00 00.
  return put_header(marker_byte(Kind::F32), std::bit_cast<std::uint32_t>(value), 4);
}

namespace {

// Sizes are compared with this before they are narrowed to 32 bits; a size of 4294967296 would
// otherwise be announced as 0.
constexpr std::uint64_t kMaxLength = 0xffffffffu;
constexpr const char* kTooLong = "length exceeds 4294967295, the MessagePack limit";

}  // namespace

EncodeStatus ValueEncoder::write_string(std::string_view text) {
  const std::size_t n = text.size();
  // Keys and short names: header and text in one go.
  if (n < 32 && !failure_ && static_cast<std::size_t>(sink_->window_end_ - sink_->window_next_) > n) [[likely]] {
    std::uint8_t* out = sink_->window_next_;
    out[0] = marker_byte(Kind::FixStr, n);
    copy_short(out + 1, text.data(), n);
    sink_->window_next_ = out + 1 + n;
    return {};
  }
  return write_string_through_sink(text);
}

// Handles texts of 32 bytes or more, and short ones that found no room or a kept failure. The size
// is tested before the header, so a refused text leaves no bytes behind, but the refusal is kept
// and stops later writes too.
[[gnu::noinline]] EncodeStatus ValueEncoder::write_string_through_sink(std::string_view text) {
  // A longer run cannot be described by a 32-bit header; writing a truncated
  // length would leave a file that reads back as different data.
  if (text.size() > kMaxLength) return std::unexpected(fail_with_message(kTooLong));
  std::size_t n = text.size();
  EncodeStatus header;
  if (n < 32)
    header = put_marker(marker_byte(Kind::FixStr, n));
  else if (n < 256)
    header = put_header(marker_byte(Kind::Str8), n, 1);
  else if (n <= 0xffff)
    header = put_header(marker_byte(Kind::Str16), n, 2);
  else
    header = put_header(marker_byte(Kind::Str32), n, 4);
  if (!header) return header;
  return put_data(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), n));
}

// Byte strings have no form with the length inside the marker, so even an empty one takes two
// bytes, c4 00.
EncodeStatus ValueEncoder::write_byte_string_header(std::uint32_t length) {
  if (length < 256) return put_header(marker_byte(Kind::Bin8), length, 1);
  if (length <= 0xffff) return put_header(marker_byte(Kind::Bin16), length, 2);
  return put_header(marker_byte(Kind::Bin32), length, 4);
}

EncodeStatus ValueEncoder::write_byte_string(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > kMaxLength) return std::unexpected(fail_with_message(kTooLong));
  if (auto h = write_byte_string_header(static_cast<std::uint32_t>(bytes.size())); !h) return h;
  return put_data(bytes);
}

EncodeStatus ValueEncoder::write_data(std::span<const std::uint8_t> bytes) { return put_data(bytes); }

EncodeStatus ValueEncoder::write_encoded(std::span<const std::uint8_t> bytes) {
  // The marker is read from `bytes[0]`, which an empty run does not have.
  if (bytes.empty()) return {};
  if (auto m = put_marker(bytes[0]); !m) return m;
  return put_data(bytes.subspan(1));
}

// Arrays have no 8-bit count form: 15 elements fit in the marker, while 16 already take three
// bytes, dc 00 10. Maps follow the same steps.
EncodeStatus ValueEncoder::write_sequence_header(std::uint32_t count) {
  if (count < 16) return put_marker(marker_byte(Kind::FixArray, count));
  if (count <= 0xffff) return put_header(marker_byte(Kind::Array16), count, 2);
  return put_header(marker_byte(Kind::Array32), count, 4);
}

// The count went out in the header, so there is nothing to close. The call still reports a failure
// whose status was ignored while the elements were written.
EncodeStatus ValueEncoder::end_sequence() {
  if (failure_) return std::unexpected(*failure_);
  return {};
}

EncodeStatus ValueEncoder::write_map_header(std::uint32_t count) {
  if (count < 16) return put_marker(marker_byte(Kind::FixMap, count));
  if (count <= 0xffff) return put_header(marker_byte(Kind::Map16), count, 2);
  return put_header(marker_byte(Kind::Map32), count, 4);
}

EncodeStatus ValueEncoder::write_bool_field(std::string_view key, bool value) {
  if (auto k = write_key(key); !k) return k;
  return write_bool(value);
}

EncodeStatus ValueEncoder::write_float_field(std::string_view key, float value) {
  if (auto k = write_key(key); !k) return k;
  return write_f32(value);
}

EncodeStatus ValueEncoder::write_float_pair_field(std::string_view key, float first, float second) {
  if (auto k = write_key(key); !k) return k;
  const float values[2] = {first, second};
  return write_float_array(values);
}

EncodeStatus ValueEncoder::write_color(float r, float g, float b, float a) {
  // The count must equal the number of fields written below. The record takes 29 bytes: the
  // header, then four times a 2-byte key and a 5-byte float.
  if (auto h = put_marker(marker_byte(Kind::FixMap, 4)); !h) return h;
  if (auto e = write_float_field("r", r); !e) return e;
  if (auto e = write_float_field("g", g); !e) return e;
  if (auto e = write_float_field("b", b); !e) return e;
  return write_float_field("a", a);
}

EncodeStatus ValueEncoder::end_fixed_array() {
  if (failure_) return std::unexpected(*failure_);
  return {};
}

EncodeStatus ValueEncoder::write_float_array(std::span<const float> values) {
  if (values.size() > kMaxLength) return std::unexpected(fail_with_message(kTooLong));
  if (auto h = write_sequence_header(static_cast<std::uint32_t>(values.size())); !h) return h;
  // Each float carries its own marker, so 3 floats take 15 bytes after the header. A failure stops
  // the loop, and what was already written stays in the sink.
  for (float v : values)
    if (auto e = write_f32(v); !e) return e;
  return {};
}

EncodeStatus ValueEncoder::write_stamped_number(float value) {
  if (auto h = write_sequence_header(1); !h) return h;
  if (auto e = write_float_element(value); !e) return e;
  return end_fixed_array();
}

EncodeStatus ValueEncoder::write_variant_header(std::string_view name) {
  // The name is the key of the single entry, so exactly one value must follow as the payload.
  if (auto h = write_map_header(1); !h) return h;
  return write_string(name);
}

// Writes one entry of a surrounding record, whose map header must already count it.
EncodeStatus ValueEncoder::write_blend_mode_field(mathlib::color::BlendMode mode) {
  if (auto k = write_key("blend_mode"); !k) return k;
  return write_unit_variant(mathlib::color::blend_mode_name(mode));
}

MessagePackEncodeError ValueEncoder::fail_with_message(std::string text) {
  // The first failure wins: after an earlier one, `text` is dropped and the returned error is the
  // earlier one.
  if (!failure_) failure_ = MessagePackEncodeError::message(std::move(text));
  return *failure_;
}

}  // namespace core::model::codec
