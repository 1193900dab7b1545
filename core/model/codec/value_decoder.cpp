/*
 * Decodes MessagePack values one at a time from a source that hands out its bytes in chunks. A
 * reader first looks for an offered byte, then takes a marker (one kept by an earlier peek, or the
 * next byte of the chunk), classifies it, and reads the number, length or body that follows. All
 * of them share one cursor into the current chunk, so a failed read leaves it wherever the bytes
 * ran out or stopped fitting. Type mismatches are worked out from the value actually found, and
 * containers draw on a shared nesting budget.
 */
#include "core/model/codec/value_decoder.hpp"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>
#include <cmath>
#include <iterator>
#include <limits>

#include "core/model/codec/decoder_internals.hpp"
#include "core/model/codec/message_pack_marker.hpp"

// Sections: marker classification; byte-level reads; scalars and refusals;
// single-value readers; skipping.

namespace core::model::codec {

// ---- marker classification --------------------------------------------------

namespace {

// What the decoder needs of each marker kind, in the order of
// MessagePackMarker::Kind: its family, how many bytes carry its number or
// length, and the data length of the fixext forms. The short forms take
// their number from the marker itself.
constexpr MarkerInfo kKindInfo[] = {
    {MarkerFamily::Unsigned, 0, 0},  // PositiveFixint
    {MarkerFamily::Map, 0, 0},       // FixMap
    {MarkerFamily::Array, 0, 0},     // FixArray
    {MarkerFamily::Str, 0, 0},       // FixStr
    {MarkerFamily::Nil, 0, 0},       // Null
    {MarkerFamily::Reserved, 0, 0},  // Reserved
    {MarkerFamily::Bool, 0, 0},      // False
    {MarkerFamily::Bool, 0, 0},      // True
    {MarkerFamily::Bin, 1, 0},       // Bin8
    {MarkerFamily::Bin, 2, 0},       // Bin16
    {MarkerFamily::Bin, 4, 0},       // Bin32
    {MarkerFamily::Ext, 1, 0},       // Ext8
    {MarkerFamily::Ext, 2, 0},       // Ext16
    {MarkerFamily::Ext, 4, 0},       // Ext32
    {MarkerFamily::Float32, 4, 0},   // F32
    {MarkerFamily::Float64, 8, 0},   // F64
    {MarkerFamily::Unsigned, 1, 0},  // U8
    {MarkerFamily::Unsigned, 2, 0},  // U16
    {MarkerFamily::Unsigned, 4, 0},  // U32
    {MarkerFamily::Unsigned, 8, 0},  // U64
    {MarkerFamily::Signed, 1, 0},    // I8
    {MarkerFamily::Signed, 2, 0},    // I16
    {MarkerFamily::Signed, 4, 0},    // I32
    {MarkerFamily::Signed, 8, 0},    // I64
    {MarkerFamily::Ext, 0, 1},       // FixExt1
    {MarkerFamily::Ext, 0, 2},       // FixExt2
    {MarkerFamily::Ext, 0, 4},       // FixExt4
    {MarkerFamily::Ext, 0, 8},       // FixExt8
    {MarkerFamily::Ext, 0, 16},      // FixExt16
    {MarkerFamily::Str, 1, 0},       // Str8
    {MarkerFamily::Str, 2, 0},       // Str16
    {MarkerFamily::Str, 4, 0},       // Str32
    {MarkerFamily::Array, 2, 0},     // Array16
    {MarkerFamily::Array, 4, 0},     // Array32
    {MarkerFamily::Map, 2, 0},       // Map16
    {MarkerFamily::Map, 4, 0},       // Map32
    {MarkerFamily::Signed, 0, 0},    // NegativeFixint
};
// The table is indexed by the numeric value of the kind. This catches a missing or extra row but
// not two rows in the wrong order, so a new kind needs its row at the same position as in the
// enum.
static_assert(std::size(kKindInfo) == static_cast<std::size_t>(MessagePackMarker::Kind::NegativeFixint) + 1);

}  // namespace

// Byte 0x93 gives Array with no payload bytes and inline value 3, while 0xdc gives Array with two
// payload bytes and inline value 0. The fixext rows already hold a nonzero length, which the check
// below leaves alone.
MarkerInfo classify_marker(std::uint8_t m) {
  const MessagePackMarker marker = MessagePackMarker::from_u8(m);
  MarkerInfo info = kKindInfo[static_cast<std::size_t>(marker.kind)];
  // A short form's number is its fixint value (a negative fixint as its
  // byte), count or length; every other marker packs none (value 0).
  if (info.inline_value == 0) info.inline_value = marker.value;
  return info;
}

namespace {

// Has to list the same families that read_scalar handles: the callers pass a marker on to
// read_scalar as soon as this returns true, and a family known only here would end in its assert.
bool is_scalar(MarkerFamily f) {
  switch (f) {
    case MarkerFamily::Nil:
    case MarkerFamily::Bool:
    case MarkerFamily::Unsigned:
    case MarkerFamily::Signed:
    case MarkerFamily::Float32:
    case MarkerFamily::Float64: return true;
    default: return false;
  }
}

// The nearest float, rounding to nearest-even; magnitudes from the midpoint
// between the largest float and 2^128 upwards become infinities. The sign is
// kept, also for NaN.
float narrow_to_f32(double v) {
  constexpr double kOverflow = 3.4028235677973366e38;  // 2^128 - 2^103
  // The midpoint itself counts as overflow because the largest float, 2^128 - 2^104, has an odd
  // significand, so a tie goes away from it. Thus 1e39 becomes infinity. NaN and infinite inputs
  // fail isfinite and go through the plain cast.
  if (std::isfinite(v) && std::fabs(v) >= kOverflow)
    return v < 0 ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
  return static_cast<float>(v);
}

}  // namespace

// Only the member that belongs to the family is looked at, since read_scalar fills in no other.
// Widening a float to double is exact, so the report shows the stored value; nil is reported as
// unit.
FoundValue Scalar::found() const {
  switch (family) {
    case MarkerFamily::Bool: return FoundValue::of_bool(boolean);
    case MarkerFamily::Unsigned: return FoundValue::of_unsigned(unsigned_value);
    case MarkerFamily::Signed: return FoundValue::of_signed(signed_value);
    case MarkerFamily::Float32: return FoundValue::of_float(static_cast<double>(f32));
    case MarkerFamily::Float64: return FoundValue::of_float(f64);
    default: return FoundValue::unit();
  }
}

// ---- byte-level reads ---------------------------------------------------------

namespace {

// Makes at least one byte available, or reports why none is.
std::expected<bool, IoError> refill(const std::uint8_t*& cursor, const std::uint8_t*& end, bool& ended,
                                    ByteSource& source) {
  // True means a byte is ready, false means the input is over, and an error is the source's own.
  // An empty chunk marks the end for good, and the source is not asked again. The chunk is not
  // copied: the cursor points into the source's data, which must stay valid until the next chunk
  // is requested, and that happens only once the cursor has reached the end.
  while (cursor == end) {
    if (ended) return false;
    auto chunk = source.next_chunk();
    if (!chunk) return std::unexpected(chunk.error());
    if (chunk->empty()) {
      ended = true;
      return false;
    }
    cursor = chunk->data();
    end = chunk->data() + chunk->size();
  }
  return true;
}

}  // namespace

// The source is kept by address, so it has to outlive the decoder.
ValueDecoder::ValueDecoder(ByteSource& source, DecodeOptions options) : source_(&source), options_(options) {
  scratch_.reserve(128);
}

DecodeResult<SharedString> ValueDecoder::read_shared_string() {
  auto text = read_string();
  if (!text) return std::unexpected(std::move(text.error()));
  return guard_allocation([&]() -> DecodeResult<SharedString> {
    return std::make_shared<const std::string>(std::move(*text));
  });
}

// A kept marker comes before the cursor because it was taken from the stream earlier. Callers must
// deal with an offered byte first, or it would be passed over. Input that ends here is reported as
// a marker error, whereas an end inside a value is a data error.
DecodeResult<std::uint8_t> DecoderInternals::take_marker(ValueDecoder& d) {
  assert(!d.offered_byte_);
  if (d.kept_marker_) {
    std::uint8_t m = *d.kept_marker_;
    d.kept_marker_.reset();
    return m;
  }
  if (d.cursor_ == d.end_) {
    auto more = refill(d.cursor_, d.end_, d.source_ended_, *d.source_);
    if (!more) return std::unexpected(MessagePackDecodeError::marker_read(std::move(more.error())));
    if (!*more) return std::unexpected(MessagePackDecodeError::marker_read(unexpected_eof_error()));
  }
  return *d.cursor_++;
}

void DecoderInternals::settle_offered_byte(ValueDecoder& d) {
  // Every reader consumes exactly one value; a callback that read nothing is
  // a mistake of the caller's reader.
  assert(!d.offered_byte_);
  // With asserts compiled out, this keeps an unread byte from being taken for the next value.
  d.offered_byte_.reset();
}

// Bytes are fetched singly so that a number may straddle two chunks. The bytes 01 02 with count 2
// give 1, then 1 * 256 + 2 = 258. A count above 8 would push the first bytes out of the result.
DecodeResult<std::uint64_t> DecoderInternals::read_big_endian(ValueDecoder& d, int count) {
  std::uint64_t value = 0;
  for (int i = 0; i < count; ++i) {
    if (d.cursor_ == d.end_) {
      auto more = refill(d.cursor_, d.end_, d.source_ended_, *d.source_);
      if (!more) return std::unexpected(MessagePackDecodeError::data_read(std::move(more.error())));
      if (!*more) return std::unexpected(MessagePackDecodeError::data_read(unexpected_eof_error()));
    }
    value = (value << 8) | *d.cursor_++;
  }
  return value;
}

// Marker 0xa5 yields 5 without reading on; 0xda followed by 01 00 yields 256. The narrowing cast
// loses nothing, as the families that have a length use at most four payload bytes.
DecodeResult<std::uint32_t> DecoderInternals::read_length(ValueDecoder& d, const MarkerInfo& info) {
  if (info.payload_bytes == 0) return info.inline_value;
  auto n = read_big_endian(d, info.payload_bytes);
  if (!n) return std::unexpected(std::move(n.error()));
  return static_cast<std::uint32_t>(*n);
}

namespace {

// Appends `n` bytes from the decoder's source to `out`. The buffer grows with
// the bytes that actually arrive: a declared length is never trusted with an
// allocation of its own, so a length that runs past the data costs nothing.
template <typename Out>
DecodeStatus append_arriving(const std::uint8_t*& cursor, const std::uint8_t*& end, bool& ended, ByteSource& source,
                             std::size_t n, Out& out) {
  // The target counts from what the buffer already holds, so existing content stays in front.
  // After a failure the buffer keeps the part that did arrive, and the caller has to discard it.
  const std::size_t target = out.size() + n;
  try {
    while (out.size() < target) {
      if (cursor == end) {
        auto more = refill(cursor, end, ended, source);
        if (!more) return std::unexpected(MessagePackDecodeError::data_read(std::move(more.error())));
        if (!*more) return std::unexpected(MessagePackDecodeError::data_read(unexpected_eof_error()));
      }
      // Bounded both by the chunk and by what is still lacking: a body of 10 bytes with 4 left in
      // the chunk takes 4 now and 6 from the next, and bytes after the body stay for the next
      // value.
      std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(end - cursor), target - out.size());
      out.insert(out.end(), cursor, cursor + take);
      cursor += take;
    }
  } catch (const std::bad_alloc&) {
    return std::unexpected(out_of_memory());
  }
  return {};
}

}  // namespace

// Reuses the decoder's single scratch buffer, so bytes from an earlier body are overwritten;
// anything that must last has to be copied out first.
DecodeStatus DecoderInternals::read_body(ValueDecoder& d, std::size_t n) {
  d.scratch_.clear();
  return append_body(d, n, d.scratch_);
}

DecodeStatus DecoderInternals::append_body(ValueDecoder& d, std::size_t n, std::vector<std::uint8_t>& out) {
  return append_arriving(d.cursor_, d.end_, d.source_ended_, *d.source_, n, out);
}

DecodeStatus DecoderInternals::append_body(ValueDecoder& d, std::size_t n, std::string& out) {
  return append_arriving(d.cursor_, d.end_, d.source_ended_, *d.source_, n, out);
}

// Moves the cursor without storing anything, chunk by chunk. The count is 64 bits wide and may
// exceed any one chunk.
DecodeStatus DecoderInternals::discard_body(ValueDecoder& d, std::uint64_t n) {
  while (n > 0) {
    if (d.cursor_ == d.end_) {
      auto more = refill(d.cursor_, d.end_, d.source_ended_, *d.source_);
      if (!more) return std::unexpected(MessagePackDecodeError::data_read(std::move(more.error())));
      if (!*more) return std::unexpected(MessagePackDecodeError::data_read(unexpected_eof_error()));
    }
    auto take = std::min<std::uint64_t>(static_cast<std::uint64_t>(d.end_ - d.cursor_), n);
    d.cursor_ += take;
    n -= take;
  }
  return {};
}

DecodeStatus DecoderInternals::enter_nesting(ValueDecoder& d) {
  // The last unit of the budget is never spent here: a budget of 3 lets two levels open (3 to 2, 2
  // to 1) and refuses the third. A container that was read to its end must be matched by
  // leave_nesting, or siblings would use up the budget as if they were nested.
  if (d.budget_ <= 1) return std::unexpected(MessagePackDecodeError::nesting_too_deep());
  --d.budget_;
  return {};
}

// ---- scalars and refusals -------------------------------------------------------

DecodeResult<Scalar> DecoderInternals::read_scalar(ValueDecoder& d, std::uint8_t marker, const MarkerInfo& info) {
  Scalar s;
  s.family = info.family;
  switch (info.family) {
    case MarkerFamily::Nil: return s;
    case MarkerFamily::Bool:
      s.boolean = MessagePackMarker::from_u8(marker).kind == MessagePackMarker::Kind::True;
      return s;
    case MarkerFamily::Unsigned: {
      if (info.payload_bytes == 0) {
        s.unsigned_value = info.inline_value;
        return s;
      }
      auto v = read_big_endian(d, info.payload_bytes);
      if (!v) return std::unexpected(std::move(v.error()));
      s.unsigned_value = *v;
      return s;
    }
    case MarkerFamily::Signed: {
      if (info.payload_bytes == 0) {
        // A negative fixint is the marker byte itself read as two's complement: 0xff is -1 and
        // 0xe0 is -32. The inline value holds the same byte unsigned, so using it would give 255
        // for -1.
        s.signed_value = static_cast<std::int8_t>(marker);
        return s;
      }
      auto v = read_big_endian(d, info.payload_bytes);
      if (!v) return std::unexpected(std::move(v.error()));
      // read_big_endian fills the upper bits with zeros, so the sign has to be restored at the
      // width that was stored. The two bytes ff 38 arrive as 65336 and become -200 through
      // int16_t; widening directly would keep 65336.
      switch (info.payload_bytes) {
        case 1: s.signed_value = static_cast<std::int8_t>(*v); break;
        case 2: s.signed_value = static_cast<std::int16_t>(*v); break;
        case 4: s.signed_value = static_cast<std::int32_t>(*v); break;
        default: s.signed_value = static_cast<std::int64_t>(*v); break;
      }
      return s;
    }
    case MarkerFamily::Float32: {
      auto v = read_big_endian(d, 4);
      if (!v) return std::unexpected(std::move(v.error()));
      // Takes over the bit pattern and does not convert the number: 3f 80 00 00 becomes 1.0.
      s.f32 = std::bit_cast<float>(static_cast<std::uint32_t>(*v));
      return s;
    }
    case MarkerFamily::Float64: {
      auto v = read_big_endian(d, 8);
      if (!v) return std::unexpected(std::move(v.error()));
      s.f64 = std::bit_cast<double>(*v);
      return s;
    }
    default:
      assert(false && "read_scalar on a non-scalar marker");
      return std::unexpected(MessagePackDecodeError::unexpected_marker(marker));
  }
}

// Also returns nil and booleans, so each caller has to sort out the families it does not want. An
// offered byte counts as an unsigned integer with no marker of its own. On a non-scalar marker
// only the marker has been consumed, and the error names that marker, not the kind of value.
DecodeResult<Scalar> DecoderInternals::read_number_like(ValueDecoder& d) {
  if (auto b = take_offered_byte(d)) {
    Scalar s;
    s.family = MarkerFamily::Unsigned;
    s.unsigned_value = *b;
    return s;
  }
  auto m = take_marker(d);
  if (!m) return std::unexpected(std::move(m.error()));
  MarkerInfo info = classify_marker(*m);
  if (!is_scalar(info.family)) return std::unexpected(MessagePackDecodeError::unexpected_marker(*m));
  return read_scalar(d, *m, info);
}

// Builds the error for a value whose marker is already taken but does not fit. It reads on to
// describe what was found, so a failure on the way replaces the mismatch: a u16 cut off after its
// first byte, met by read_string, is reported as the end of the data and not as a wrong type.
MessagePackDecodeError DecoderInternals::refuse(ValueDecoder& d, std::uint8_t marker, std::string_view expected) {
  MarkerInfo info = classify_marker(marker);
  if (is_scalar(info.family)) {
    auto s = read_scalar(d, marker, info);
    if (!s) return std::move(s.error());
    return MessagePackDecodeError::invalid_type(s->found(), expected);
  }
  switch (info.family) {
    case MarkerFamily::Bin: {
      auto n = read_length(d, info);
      if (!n) return std::move(n.error());
      if (auto body = discard_body(d, *n); !body) return std::move(body.error());
      return MessagePackDecodeError::invalid_type(FoundValue::of_kind(FoundValue::Kind::Bytes), expected);
    }
    case MarkerFamily::Str: {
      auto n = read_length(d, info);
      if (!n) return std::move(n.error());
      // Unlike a byte string, the text is read in full because the error quotes it. It is checked
      // before it is quoted, so ill-formed text is reported as such and not as a mismatch.
      if (auto body = read_body(d, *n); !body) return std::move(body.error());
      auto bytes = scratch(d);
      if (auto bad = check_utf8(bytes)) return MessagePackDecodeError::invalid_utf8(*bad);
      return MessagePackDecodeError::invalid_type(
          FoundValue::of_string(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size())), expected);
    }
    case MarkerFamily::Array:
    case MarkerFamily::Map:
    case MarkerFamily::Ext: {
      // The rest of a refused container is never read; only its length
      // field, then the nesting level it would take.
      auto n = read_length(d, info);
      if (!n) return std::move(n.error());
      if (auto level = enter_nesting(d); !level) return std::move(level.error());
      auto kind = info.family == MarkerFamily::Array ? FoundValue::Kind::Sequence
                  : info.family == MarkerFamily::Map ? FoundValue::Kind::Map
                                                     : FoundValue::Kind::NewtypeStruct;
      return MessagePackDecodeError::invalid_type(FoundValue::of_kind(kind), expected);
    }
    // Only the reserved marker is left at this point; it starts no value, so there is nothing to
    // describe.
    default: return MessagePackDecodeError::unexpected_marker(marker);
  }
}

// ---- single-value readers ---------------------------------------------------------

namespace {

using I = DecoderInternals;

// An integer of any encoding within [min, max]; floats, nil and booleans are
// refused against `expected`.
DecodeResult<std::uint64_t> read_unsigned_in(ValueDecoder& d, std::uint64_t max, std::string_view expected) {
  // The encoding does not matter, only the number: 200 stored as an i16 is accepted for a u8, 300
  // is an invalid value, and 1.0 is an invalid type even though it is whole.
  auto s = I::read_number_like(d);
  if (!s) return std::unexpected(std::move(s.error()));
  switch (s->family) {
    case MarkerFamily::Unsigned:
      if (s->unsigned_value <= max) return s->unsigned_value;
      return std::unexpected(MessagePackDecodeError::invalid_value(s->found(), expected));
    case MarkerFamily::Signed:
      // The sign is tested before the cast. As an unsigned number -1 would be 2^64 - 1 and would
      // pass the limit of read_u64.
      if (s->signed_value >= 0 && static_cast<std::uint64_t>(s->signed_value) <= max)
        return static_cast<std::uint64_t>(s->signed_value);
      return std::unexpected(MessagePackDecodeError::invalid_value(s->found(), expected));
    default: return std::unexpected(MessagePackDecodeError::invalid_type(s->found(), expected));
  }
}

}  // namespace

// Integers do not stand in for booleans: 0 and 1 are refused, and so is an offered byte.
DecodeResult<bool> ValueDecoder::read_bool() {
  auto s = I::read_number_like(*this);
  if (!s) return std::unexpected(std::move(s.error()));
  if (s->family == MarkerFamily::Bool) return s->boolean;
  return std::unexpected(MessagePackDecodeError::invalid_type(s->found(), "a boolean"));
}

DecodeResult<std::uint8_t> ValueDecoder::read_u8() {
  auto v = read_unsigned_in(*this, 0xff, "u8");
  if (!v) return std::unexpected(std::move(v.error()));
  return static_cast<std::uint8_t>(*v);
}

DecodeResult<std::uint32_t> ValueDecoder::read_u32() {
  auto v = read_unsigned_in(*this, 0xffffffffu, "u32");
  if (!v) return std::unexpected(std::move(v.error()));
  return static_cast<std::uint32_t>(*v);
}

DecodeResult<std::uint64_t> ValueDecoder::read_u64() {
  return read_unsigned_in(*this, std::numeric_limits<std::uint64_t>::max(), "u64");
}

// Accepts the same range as read_u64; only the type named in the error differs.
DecodeResult<std::uint64_t> ValueDecoder::read_usize() {
  return read_unsigned_in(*this, std::numeric_limits<std::uint64_t>::max(), "usize");
}

DecodeResult<std::int32_t> ValueDecoder::read_i32() {
  auto s = I::read_number_like(*this);
  if (!s) return std::unexpected(std::move(s.error()));
  constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  switch (s->family) {
    case MarkerFamily::Unsigned:
      // Compared as unsigned, because a value of 2^63 or more would turn negative in a signed
      // comparison and slip under the limit. 2147483647 passes and 2147483648 is refused.
      if (s->unsigned_value <= static_cast<std::uint64_t>(kMax)) return static_cast<std::int32_t>(s->unsigned_value);
      return std::unexpected(MessagePackDecodeError::invalid_value(s->found(), "i32"));
    case MarkerFamily::Signed:
      if (s->signed_value >= kMin && s->signed_value <= kMax) return static_cast<std::int32_t>(s->signed_value);
      return std::unexpected(MessagePackDecodeError::invalid_value(s->found(), "i32"));
    default: return std::unexpected(MessagePackDecodeError::invalid_type(s->found(), "i32"));
  }
}

DecodeResult<float> ValueDecoder::read_f32() {
  auto s = I::read_number_like(*this);
  if (!s) return std::unexpected(std::move(s.error()));
  switch (s->family) {
    case MarkerFamily::Float32: return s->f32;
    case MarkerFamily::Float64: return narrow_to_f32(s->f64);
    // Integers are accepted and rounded where a float cannot hold them: 16777217 becomes 16777216.
    // No integer is refused for its size, since even 2^64 lies well within the range of a float.
    case MarkerFamily::Unsigned: return static_cast<float>(s->unsigned_value);
    case MarkerFamily::Signed: return static_cast<float>(s->signed_value);
    default: return std::unexpected(MessagePackDecodeError::invalid_type(s->found(), "f32"));
  }
}

// Accepts the byte string family as well as the string family, provided the bytes are valid UTF-8.
// An offered byte is an integer, so it is refused at once.
DecodeResult<std::string> ValueDecoder::read_string() {
  constexpr std::string_view kExpected = "a string";
  if (auto b = I::take_offered_byte(*this))
    return std::unexpected(MessagePackDecodeError::invalid_type(FoundValue::of_unsigned(*b), kExpected));
  auto m = I::take_marker(*this);
  if (!m) return std::unexpected(std::move(m.error()));
  MarkerInfo info = classify_marker(*m);
  if (info.family != MarkerFamily::Str && info.family != MarkerFamily::Bin)
    return std::unexpected(I::refuse(*this, *m, kExpected));
  auto n = I::read_length(*this, info);
  if (!n) return std::unexpected(std::move(n.error()));
  // The text is read where it is kept: no second copy of a long value.
  std::string text;
  if (auto body = I::append_body(*this, *n, text); !body) return std::unexpected(std::move(body.error()));
  if (auto bad = check_utf8(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()))) {
    // The same bad bytes give different errors: a string is reported with the position of the
    // fault, a byte string as bytes where text was expected.
    if (info.family == MarkerFamily::Str) return std::unexpected(MessagePackDecodeError::invalid_utf8(*bad));
    return std::unexpected(
        MessagePackDecodeError::invalid_value(FoundValue::of_kind(FoundValue::Kind::Bytes), kExpected));
  }
  return text;
}

namespace {

// A growing vector as the target of a byte string.
class VectorTarget final : public ByteArrayTarget {
 public:
  explicit VectorTarget(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  // The second argument, the count of bytes already written, is not needed because resize keeps
  // the old content. Growth may move the storage, so earlier pointers are void after each call;
  // null tells the caller that memory ran out.
  std::uint8_t* grow(std::size_t size, std::size_t) override {
    try {
      bytes_.resize(size);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    return bytes_.data();
  }

 private:
  std::vector<std::uint8_t>& bytes_;
};

}  // namespace

DecodeResult<std::vector<std::uint8_t>> ValueDecoder::read_byte_array() {
  std::vector<std::uint8_t> bytes;
  VectorTarget target(bytes);
  auto n = read_byte_array_into(target);
  if (!n) return std::unexpected(std::move(n.error()));
  bytes.resize(*n);
  return bytes;
}

// The least a byte string must still lack for its bytes to be put straight
// into the target by a source that can (smaller rests come through chunks),
// and the least room such a read is given.
constexpr std::size_t kDirectRun = std::size_t{256} << 10;

// Throughout the loop arrived <= room <= announced length holds, and data points at room writable
// bytes of the target. Bytes come in either by copying from chunks or by a direct read, and the
// two may alternate within one value. For a length of 0 the target is never asked to grow.
DecodeResult<std::size_t> ValueDecoder::read_byte_array_into(ByteArrayTarget& target) {
  constexpr std::string_view kExpected = "byte array";
  if (auto b = I::take_offered_byte(*this))
    return std::unexpected(MessagePackDecodeError::invalid_type(FoundValue::of_unsigned(*b), kExpected));
  auto m = I::take_marker(*this);
  if (!m) return std::unexpected(std::move(m.error()));
  MarkerInfo info = classify_marker(*m);
  if (info.family != MarkerFamily::Str && info.family != MarkerFamily::Bin)
    return std::unexpected(I::refuse(*this, *m, kExpected));
  auto n = I::read_length(*this, info);
  if (!n) return std::unexpected(std::move(n.error()));

  std::uint8_t* data = nullptr;
  std::size_t room = 0;
  std::size_t arrived = 0;
  while (arrived < *n) {
    // The direct way is open only once the current chunk is used up; otherwise bytes still waiting
    // there would land behind later ones.
    if (cursor_ == end_ && !source_ended_ && source_->reads_direct() && *n - arrived >= kDirectRun) {
      // A source that decompresses writes the rest straight into the
      // target; the room still grows only with what has arrived (to twice
      // that, or one run past it).
      if (room - arrived < kDirectRun) {
        // For 1 MiB, with each read filling its room, the room goes 256 KiB, 512 KiB, 1 MiB. At
        // least one run is still lacking here, so the cap at the announced length also leaves a
        // full run of free room.
        room = std::min<std::size_t>(*n, std::max(arrived + kDirectRun, 2 * arrived));
        data = target.grow(room, arrived);
        if (!data) return std::unexpected(out_of_memory());
      }
      // The span is never empty, so a result of 0 can only mean that the source has ended. That is
      // recorded, as refill does for an empty chunk.
      auto put = source_->read_direct(std::span<std::uint8_t>(data + arrived, room - arrived));
      if (!put) return std::unexpected(MessagePackDecodeError::data_read(std::move(put.error())));
      if (*put == 0) {
        source_ended_ = true;
        return std::unexpected(MessagePackDecodeError::data_read(unexpected_eof_error()));
      }
      arrived += *put;
      continue;
    }
    if (cursor_ == end_) {
      auto more = refill(cursor_, end_, source_ended_, *source_);
      if (!more) return std::unexpected(MessagePackDecodeError::data_read(std::move(more.error())));
      if (!*more) return std::unexpected(MessagePackDecodeError::data_read(unexpected_eof_error()));
    }
    const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(end_ - cursor_), *n - arrived);
    if (arrived + take > room) {
      // The room grows with what has arrived, never by the announced length
      // alone: a length that runs past the data costs at most twice the
      // bytes that were there.
      room = std::min<std::size_t>(*n, std::max(arrived + take, 2 * room));
      data = target.grow(room, arrived);
      if (!data) return std::unexpected(out_of_memory());
    }
    std::memcpy(data + arrived, cursor_, take);
    cursor_ += take;
    arrived += take;
  }
  // A string's bytes count as a byte array only when they are not UTF-8.
  if (info.family == MarkerFamily::Str && !check_utf8(std::span<const std::uint8_t>(data, arrived))) {
    // By now the bytes are already in the target, so its content counts only when the call
    // succeeds. The text "abc" is refused here, while a string holding the single byte ff is
    // returned as a byte array.
    return std::unexpected(MessagePackDecodeError::invalid_type(
        FoundValue::of_string(std::string(reinterpret_cast<const char*>(data), arrived)), kExpected));
  }
  return arrived;
}

// Nil is consumed and is the whole value, so nothing may be read for it afterwards. Any other
// marker is put back, and the caller must go on with a reader for the value itself.
DecodeResult<bool> ValueDecoder::read_option_present() {
  if (auto b = I::take_offered_byte(*this))
    return std::unexpected(MessagePackDecodeError::invalid_type(FoundValue::of_unsigned(*b), "option"));
  auto m = I::take_marker(*this);
  if (!m) return std::unexpected(std::move(m.error()));
  if (classify_marker(*m).family == MarkerFamily::Nil) return false;
  I::keep_marker(*this, *m);
  return true;
}

// Consumes nothing as far as the next reader can tell: an offered byte is only looked at, and a
// marker is put back before it is judged. Repeated calls therefore give the same answer, also for
// the reserved marker, which fails each time.
DecodeResult<ValueKind> ValueDecoder::peek_kind() {
  if (offered_byte_) return ValueKind::Unsigned;
  auto m = I::take_marker(*this);
  if (!m) return std::unexpected(std::move(m.error()));
  I::keep_marker(*this, *m);
  switch (classify_marker(*m).family) {
    case MarkerFamily::Nil: return ValueKind::Nil;
    case MarkerFamily::Bool: return ValueKind::Bool;
    case MarkerFamily::Unsigned: return ValueKind::Unsigned;
    case MarkerFamily::Signed: return ValueKind::Signed;
    case MarkerFamily::Float32:
    case MarkerFamily::Float64: return ValueKind::Float;
    case MarkerFamily::Str: return ValueKind::String;
    case MarkerFamily::Bin: return ValueKind::Bytes;
    case MarkerFamily::Array: return ValueKind::Sequence;
    case MarkerFamily::Map: return ValueKind::Map;
    case MarkerFamily::Ext: return ValueKind::Extension;
    case MarkerFamily::Reserved: break;
  }
  return std::unexpected(MessagePackDecodeError::unexpected_marker(*m));
}

// ---- skipping ---------------------------------------------------------------------

DecodeStatus ValueDecoder::skip_value() {
  if (I::take_offered_byte(*this)) return {};
  auto m = I::take_marker(*this);
  if (!m) return std::unexpected(std::move(m.error()));
  MarkerInfo info = classify_marker(*m);
  if (is_scalar(info.family)) {
    // The value is decoded only to move past its payload.
    auto s = I::read_scalar(*this, *m, info);
    if (!s) return std::unexpected(std::move(s.error()));
    return {};
  }
  switch (info.family) {
    case MarkerFamily::Str:
    case MarkerFamily::Bin: {
      // A skipped body is read past, never held: an unknown key's value
      // costs no memory however long it is.
      auto n = I::read_length(*this, info);
      if (!n) return std::unexpected(std::move(n.error()));
      return I::discard_body(*this, *n);
    }
    case MarkerFamily::Ext: {
      auto n = I::read_length(*this, info);
      if (!n) return std::unexpected(std::move(n.error()));
      // The level is taken even though an extension holds no further values, which matches what
      // refuse does with one.
      if (auto level = I::enter_nesting(*this); !level) return level;
      // The type byte, then the data.
      if (auto type = I::read_big_endian(*this, 1); !type) return std::unexpected(std::move(type.error()));
      if (auto body = I::discard_body(*this, *n); !body) return body;
      I::leave_nesting(*this);
      return {};
    }
    case MarkerFamily::Array:
    case MarkerFamily::Map: {
      auto n = I::read_length(*this, info);
      if (!n) return std::unexpected(std::move(n.error()));
      if (auto level = I::enter_nesting(*this); !level) return level;
      // A map announces pairs, so keys and values are counted separately. The 64-bit factor
      // matters: 4294967295 pairs make 8589934590 values, which would overflow 32 bits.
      std::uint64_t values = info.family == MarkerFamily::Map ? 2ull * *n : *n;
      // Each nested container calls back into this method, and the level taken above bounds how
      // deep that goes, so the input cannot drive the recursion further than the budget. An empty
      // container takes a level too, and is refused when only one unit is left.
      for (std::uint64_t i = 0; i < values; ++i)
        if (auto skipped = skip_value(); !skipped) return skipped;
      I::leave_nesting(*this);
      return {};
    }
    default: return std::unexpected(MessagePackDecodeError::unexpected_marker(*m));
  }
}

}  // namespace core::model::codec
