// Records, enums, lists and fixed arrays of ValueDecoder.

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>

#include "core/model/codec/decoder_internals.hpp"
#include "core/model/codec/value_decoder.hpp"

namespace core::model::codec {

namespace {

using I = DecoderInternals;

// Runs a reader's callback. The callbacks build the caller's values, so a
// failed allocation inside one (a list growing with its elements) becomes
// the out-of-memory error like the decoder's own.
template <typename F, typename... A>
DecodeStatus run(const F& callback, A&&... args) {
  // Only a failed allocation becomes a decode error here; any other exception thrown by the
  // callback passes through to the caller.
  try {
    return callback(std::forward<A>(args)...);
  } catch (const std::bad_alloc&) {
    return std::unexpected(out_of_memory());
  }
}

// Counterpart of `run` for callbacks that return nothing (`fill_missing`, `begin`, `reserve`): a
// normal return counts as success, so failed allocation is the one error it can report.
template <typename F, typename... A>
DecodeStatus run_void(const F& callback, A&&... args) {
  try {
    callback(std::forward<A>(args)...);
    return {};
  } catch (const std::bad_alloc&) {
    return std::unexpected(out_of_memory());
  }
}

// Lengths are compared first, so memcmp stays inside both buffers and a name that is a mere prefix
// of the key does not match. The empty test keeps memcmp from being handed a null pointer when
// both sides are empty.
bool bytes_equal(std::span<const std::uint8_t> bytes, std::string_view name) {
  return bytes.size() == name.size() && (bytes.empty() || std::memcmp(bytes.data(), name.data(), bytes.size()) == 0);
}

// Reads the body of a text or byte-string key; the bytes stay valid until
// the decoder reads again.
DecodeResult<std::span<const std::uint8_t>> read_key_bytes(ValueDecoder& d, const MarkerInfo& info) {
  auto n = I::read_length(d, info);
  if (!n) return std::unexpected(std::move(n.error()));
  if (auto body = I::read_body(d, *n); !body) return std::unexpected(std::move(body.error()));
  // The span is a view of the decoder's scratch buffer, not a copy. Both callers finish comparing
  // names, or build their error, before the entry's value is read.
  return std::span<const std::uint8_t>(I::scratch(d));
}

// Identifies a record key: a field position, or none for a key that names no
// field (its value is then skipped).
DecodeResult<std::optional<std::size_t>> identify_field(ValueDecoder& d, const RecordShape& shape) {
  constexpr std::string_view kExpected = "field identifier";
  auto m = I::take_marker(d);
  if (!m) return std::unexpected(std::move(m.error()));
  MarkerInfo info = classify_marker(*m);
  switch (info.family) {
    case MarkerFamily::Str:
    case MarkerFamily::Bin: {
      // Text keys and byte keys compare the same way, byte for byte; a
      // string key that is not UTF-8 can match no name and is skipped.
      auto key = read_key_bytes(d, info);
      if (!key) return std::unexpected(std::move(key.error()));
      const auto bytes = *key;
      for (std::size_t i = 0; i < shape.fields.size(); ++i)
        if (bytes_equal(bytes, shape.fields[i].name)) return std::optional<std::size_t>(i);
      // Success holding an empty optional, not an error: `read_record` tests the outer result for
      // failure first and then the inner optional for an unknown key.
      return std::optional<std::size_t>();
    }
    case MarkerFamily::Unsigned: {
      auto s = I::read_scalar(d, *m, info);
      if (!s) return std::unexpected(std::move(s.error()));
      // The comparison is made on the full 64-bit value before the cast, so a huge position cannot
      // wrap into a valid one. With 9 fields, position 8 is the last field and 9 names none.
      if (s->unsigned_value < shape.fields.size())
        return std::optional<std::size_t>(static_cast<std::size_t>(s->unsigned_value));
      return std::optional<std::size_t>();
    }
    // Only the unsigned family counts as a position; a key of any other family that is not text or
    // bytes ends the read instead of being skipped.
    default: return std::unexpected(I::refuse(d, *m, kExpected));
  }
}

// Identifies an enum variant from a name (text or bytes) or an index.
DecodeResult<std::size_t> identify_variant(ValueDecoder& d, const EnumShape& shape) {
  constexpr std::string_view kExpected = "variant identifier";
  auto m = I::take_marker(d);
  if (!m) return std::unexpected(std::move(m.error()));
  MarkerInfo info = classify_marker(*m);
  switch (info.family) {
    case MarkerFamily::Str:
    case MarkerFamily::Bin: {
      auto key = read_key_bytes(d, info);
      if (!key) return std::unexpected(std::move(key.error()));
      const auto bytes = *key;
      for (std::size_t i = 0; i < shape.names.size(); ++i)
        if (bytes_equal(bytes, shape.names[i])) return i;
      // UTF-8 is checked only after no name has matched, so it decides which error is given and
      // never whether a variant is accepted.
      if (auto bad = check_utf8(bytes)) {
        // A string that is not UTF-8 names no variant: its refusal as bytes
        // gives way to the UTF-8 error. A byte string is shown repaired.
        if (info.family == MarkerFamily::Str) return std::unexpected(MessagePackDecodeError::invalid_utf8(*bad));
        return std::unexpected(MessagePackDecodeError::unknown_variant(utf8_lossy(bytes), shape.names));
      }
      std::string_view name(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      return std::unexpected(MessagePackDecodeError::unknown_variant(name, shape.names));
    }
    case MarkerFamily::Unsigned: {
      auto s = I::read_scalar(d, *m, info);
      if (!s) return std::unexpected(std::move(s.error()));
      // With 3 names, index 2 gives the last variant, while 3 is refused against "variant index 0
      // <= i < 3". Unlike an unknown record key, an unknown variant is always an error.
      if (s->unsigned_value < shape.names.size()) return static_cast<std::size_t>(s->unsigned_value);
      return std::unexpected(MessagePackDecodeError::invalid_value(
          s->found(), "variant index 0 <= i < " + std::to_string(shape.names.size())));
    }
    default: return std::unexpected(I::refuse(d, *m, kExpected));
  }
}

// Tests the variant's bit in the mask: a mask of 0b101 gives payloads to variants 0 and 2. The
// bound comes first because shifting a 64-bit value by 64 or more is undefined.
bool has_payload(const EnumShape& shape, std::size_t variant) {
  return variant < 64 && ((shape.payload_mask >> variant) & 1u) != 0;
}

// Fields from `present` onwards got no element in the array or byte form.
DecodeStatus settle_short_array(const RecordShape& shape, std::size_t present,
                                FunctionRef<void(std::size_t)> fill_missing) {
  // An optional field counts as missing here, though a map may omit it. The error carries the
  // number of elements present, not the field that stopped the loop: with 4 fields, 2 elements,
  // field 2 defaulted and field 3 required, `fill_missing(2)` runs first and the error then
  // reports 2. When nothing is missing the loop does not run.
  for (std::size_t f = present; f < shape.fields.size(); ++f) {
    if (shape.fields[f].presence == FieldPresence::Defaulted && shape.defaults_in_array_form) {
      if (fill_missing)
        if (auto filled = run_void(fill_missing, f); !filled) return filled;
      continue;
    }
    return std::unexpected(MessagePackDecodeError::invalid_length(present, shape.length_text));
  }
  return {};
}

}  // namespace

// Takes the marker once and branches on its family; the three accepted forms all hand their values
// to the same `read_field`. The callback must consume exactly one value, because the next key or
// element is expected right after it.
DecodeStatus ValueDecoder::read_record(const RecordShape& shape,
                                       FunctionRef<DecodeStatus(ValueDecoder&, std::size_t)> read_field,
                                       FunctionRef<void(std::size_t)> fill_missing, FunctionRef<void()> begin) {
  // The map form tracks fields in a 64-bit mask, so a larger table would shift out of range. The
  // assert vanishes in builds with NDEBUG, which leaves the limit to whoever writes the table.
  assert(shape.fields.size() <= 64);
  const std::size_t field_count = shape.fields.size();
  // An offered byte has no marker in the source, so it must be taken before `take_marker`. It
  // counts as an integer, which is not a record in any form.
  if (auto b = I::take_offered_byte(*this))
    return std::unexpected(MessagePackDecodeError::invalid_type(FoundValue::of_unsigned(*b), shape.expected));
  auto m = I::take_marker(*this);
  if (!m) return std::unexpected(std::move(m.error()));
  MarkerInfo info = classify_marker(*m);
  switch (info.family) {
    case MarkerFamily::Map: {
      auto n = I::read_length(*this, info);
      if (!n) return std::unexpected(std::move(n.error()));
      // The level is given back only on the success path. Error returns leave it taken, which is
      // harmless because a decoder is not used after a failure.
      if (auto level = I::enter_nesting(*this); !level) return level;
      if (begin)
        if (auto begun = run_void(begin); !begun) return begun;
      // Bit f is set once field f has been read. It serves both the duplicate check and the search
      // for missing fields after the last entry.
      std::uint64_t seen = 0;
      for (std::uint32_t entry = 0; entry < *n; ++entry) {
        auto field = identify_field(*this, shape);
        if (!field) return std::unexpected(std::move(field.error()));
        if (!*field) {
          // The value of an unknown key still has to be consumed, or it would be taken for the
          // next key.
          if (auto skipped = skip_value(); !skipped) return skipped;
          continue;
        }
        std::size_t f = **field;
        // The 64-bit literal is needed because a plain int shift would not reach fields from 32
        // up.
        if (seen & (1ull << f)) return std::unexpected(MessagePackDecodeError::duplicate_field(shape.fields[f].name));
        if (auto read = run(read_field, *this, f); !read) return read;
        seen |= 1ull << f;
      }
      I::leave_nesting(*this);
      // Example: fields a (required), b (optional), c (defaulted) and a map holding c then a give
      // seen = 0b101, so only `fill_missing(1)` is called. Without a callback, an absent field
      // simply keeps what the caller put there. A required field that is missing fails even if
      // earlier defaults were already filled in.
      for (std::size_t f = 0; f < field_count; ++f) {
        if (seen & (1ull << f)) continue;
        if (shape.fields[f].presence == FieldPresence::Required)
          return std::unexpected(MessagePackDecodeError::missing_field(shape.fields[f].name));
        if (fill_missing)
        if (auto filled = run_void(fill_missing, f); !filled) return filled;
      }
      return {};
    }
    case MarkerFamily::Array: {
      auto n = I::read_length(*this, info);
      if (!n) return std::unexpected(std::move(n.error()));
      if (auto level = I::enter_nesting(*this); !level) return level;
      if (begin)
        if (auto begun = run_void(begin); !begun) return begun;
      // For 9 fields, 7 elements leave fields 7 and 8 to be settled as missing; 12 elements are
      // read up to the ninth and then fail with a count mismatch carrying 9.
      std::size_t present = std::min<std::size_t>(*n, field_count);
      for (std::size_t f = 0; f < present; ++f)
        if (auto read = run(read_field, *this, f); !read) return read;
      if (auto settled = settle_short_array(shape, present, fill_missing); !settled) return settled;
      // At most one of the two length checks can fail: with surplus elements every field was
      // present and there was nothing to settle. The surplus itself is left unread.
      if (*n > field_count)
        return std::unexpected(MessagePackDecodeError::element_count_mismatch(static_cast<std::uint32_t>(field_count)));
      I::leave_nesting(*this);
      return {};
    }
    case MarkerFamily::Bin: {
      // The bytes stand for the elements of the array form; no nesting level
      // is taken and bytes beyond the last field are ignored.
      auto n = I::read_length(*this, info);
      if (!n) return std::unexpected(std::move(n.error()));
      if (auto body = I::read_body(*this, *n); !body) return body;
      // The bytes are moved into a local vector, so they stay valid whatever the field readers do
      // with the decoder's scratch buffer.
      std::vector<std::uint8_t> bytes = I::take_scratch(*this);
      if (begin)
        if (auto begun = run_void(begin); !begun) return begun;
      std::size_t present = std::min<std::size_t>(bytes.size(), field_count);
      for (std::size_t f = 0; f < present; ++f) {
        // The decoder holds one offered byte at a time, so each is offered, read and settled
        // before the next. Bytes 05 01 for a three-field record give field 0 the value 5 and field
        // 1 the value 1; field 2 is then settled as missing.
        I::offer_byte(*this, bytes[f]);
        if (auto read = run(read_field, *this, f); !read) return read;
        I::settle_offered_byte(*this);
      }
      return settle_short_array(shape, present, fill_missing);
    }
    default: return std::unexpected(I::refuse(*this, *m, shape.expected));
  }
}

// Accepts two forms, told apart by the first marker: a map leads to identifier plus payload,
// anything else is tried as a bare identifier. A byte offered from an enclosing byte string is
// refused even where it would be a valid index.
DecodeResult<std::size_t> ValueDecoder::read_enum(const EnumShape& shape,
                                                  FunctionRef<DecodeStatus(ValueDecoder&, std::size_t)> read_payload) {
  if (auto b = I::take_offered_byte(*this))
    return std::unexpected(MessagePackDecodeError::invalid_type(FoundValue::of_unsigned(*b), shape.expected));
  auto m = I::take_marker(*this);
  if (!m) return std::unexpected(std::move(m.error()));
  MarkerInfo info = classify_marker(*m);
  if (info.family == MarkerFamily::Map) {
    auto n = I::read_length(*this, info);
    if (!n) {
      // A map whose count cannot be read is taken as a bare identifier,
      // which a map never is.
      if (auto level = I::enter_nesting(*this); !level) return std::unexpected(std::move(level.error()));
      return std::unexpected(
          MessagePackDecodeError::invalid_type(FoundValue::of_kind(FoundValue::Kind::Map), "variant identifier"));
    }
    // Checked before any key is read, so an empty map fails here with a count of 0.
    if (*n != 1) return std::unexpected(MessagePackDecodeError::element_count_mismatch(*n));
    // The one-entry map takes no nesting level.
    auto variant = identify_variant(*this, shape);
    if (!variant) return variant;
    if (has_payload(shape, *variant)) {
      // A shape with payload bits must come with `read_payload`; it may be left out only when the
      // mask is 0.
      assert(read_payload);
      if (auto read = run(read_payload, *this, *variant); !read) return std::unexpected(std::move(read.error()));
      return variant;
    }
    // A variant without payload still has a value in its map entry. It must be consumed to leave
    // the decoder at the next value, and only nil is accepted.
    auto value = I::take_marker(*this);
    if (!value) return std::unexpected(std::move(value.error()));
    if (classify_marker(*value).family != MarkerFamily::Nil) return std::unexpected(MessagePackDecodeError::unexpected_marker(*value));
    return variant;
  }
  // The marker is handed back so that `identify_variant` can take it again as if nothing had been
  // read.
  I::keep_marker(*this, *m);
  auto variant = identify_variant(*this, shape);
  if (!variant) return variant;
  // This comes after identification, so an unknown name is reported as such, and only a known
  // variant that needs a payload gets this error.
  if (has_payload(shape, *variant))
    return std::unexpected(
        MessagePackDecodeError::invalid_type(FoundValue::of_kind(FoundValue::Kind::UnitVariant), "newtype variant"));
  return variant;
}

DecodeStatus ValueDecoder::read_list(std::string_view expected, std::size_t element_size,
                                     FunctionRef<DecodeStatus(ValueDecoder&)> read_element,
                                     FunctionRef<void(std::size_t)> reserve) {
  // Elements of 16 bytes give a cap of 65536; elements larger than 1 MiB give 0. The lower bound
  // of 1 prevents a division by zero when the size is given as 0.
  const std::size_t reserve_cap = kListReserveBytes / std::max<std::size_t>(element_size, 1);
  if (auto b = I::take_offered_byte(*this))
    return std::unexpected(MessagePackDecodeError::invalid_type(FoundValue::of_unsigned(*b), expected));
  auto m = I::take_marker(*this);
  if (!m) return std::unexpected(std::move(m.error()));
  MarkerInfo info = classify_marker(*m);
  switch (info.family) {
    case MarkerFamily::Array: {
      auto n = I::read_length(*this, info);
      if (!n) return std::unexpected(std::move(n.error()));
      if (auto level = I::enter_nesting(*this); !level) return level;
      // The number is a hint, not the length: a longer list must still be able to grow in
      // `read_element`. An empty array reserves 0 and calls no element reader.
      if (reserve)
        if (auto r = run_void(reserve, std::min<std::size_t>(*n, reserve_cap)); !r) return r;
      for (std::uint32_t i = 0; i < *n; ++i)
        if (auto read = run(read_element, *this); !read) return read;
      I::leave_nesting(*this);
      return {};
    }
    case MarkerFamily::Bin: {
      auto n = I::read_length(*this, info);
      if (!n) return std::unexpected(std::move(n.error()));
      if (auto body = I::read_body(*this, *n); !body) return body;
      std::vector<std::uint8_t> bytes = I::take_scratch(*this);
      // These bytes have already arrived, but the cap still applies, since a single byte may
      // become a much larger element.
      if (reserve)
        if (auto r = run_void(reserve, std::min<std::size_t>(bytes.size(), reserve_cap)); !r) return r;
      for (std::uint8_t b : bytes) {
        I::offer_byte(*this, b);
        if (auto read = run(read_element, *this); !read) return read;
        I::settle_offered_byte(*this);
      }
      return {};
    }
    default: return std::unexpected(I::refuse(*this, *m, expected));
  }
}

// The loops run over the wanted length, not the stored one, so a shortage shows only when its
// element is due and an error inside an earlier element is reported first.
DecodeStatus ValueDecoder::read_fixed_array(std::string_view expected, std::size_t length,
                                            FunctionRef<DecodeStatus(ValueDecoder&, std::size_t)> read_element) {
  if (auto b = I::take_offered_byte(*this))
    return std::unexpected(MessagePackDecodeError::invalid_type(FoundValue::of_unsigned(*b), expected));
  auto m = I::take_marker(*this);
  if (!m) return std::unexpected(std::move(m.error()));
  MarkerInfo info = classify_marker(*m);
  switch (info.family) {
    case MarkerFamily::Array: {
      auto n = I::read_length(*this, info);
      if (!n) return std::unexpected(std::move(n.error()));
      if (auto level = I::enter_nesting(*this); !level) return level;
      for (std::size_t i = 0; i < length; ++i) {
        // With length 4 and 3 stored elements, elements 0 to 2 are read and the error then carries
        // 3.
        if (i >= *n) return std::unexpected(MessagePackDecodeError::invalid_length(*n, expected));
        if (auto read = run(read_element, *this, i); !read) return read;
      }
      if (*n > length)
        return std::unexpected(MessagePackDecodeError::element_count_mismatch(static_cast<std::uint32_t>(length)));
      I::leave_nesting(*this);
      return {};
    }
    case MarkerFamily::Bin: {
      auto n = I::read_length(*this, info);
      if (!n) return std::unexpected(std::move(n.error()));
      if (auto body = I::read_body(*this, *n); !body) return body;
      std::vector<std::uint8_t> bytes = I::take_scratch(*this);
      // A string of 6 bytes for length 4 succeeds with its first 4; only the array form refuses a
      // surplus.
      for (std::size_t i = 0; i < length; ++i) {
        if (i >= bytes.size()) return std::unexpected(MessagePackDecodeError::invalid_length(bytes.size(), expected));
        I::offer_byte(*this, bytes[i]);
        if (auto read = run(read_element, *this, i); !read) return read;
        I::settle_offered_byte(*this);
      }
      return {};
    }
    default: return std::unexpected(I::refuse(*this, *m, expected));
  }
}

DecodeResult<UnsignedPair> ValueDecoder::read_unsigned_pair() {
  UnsignedPair pair;
  // The lambda writes into the local pair by reference, which is sound because it runs only during
  // this call. From a byte string, bytes 02 03 give first = 2 and second = 3.
  auto status = read_fixed_array("a sequence of 2 u32 values", 2, [&](ValueDecoder& d, std::size_t i) -> DecodeStatus {
    auto v = d.read_u32();
    if (!v) return std::unexpected(std::move(v.error()));
    (i == 0 ? pair.first : pair.second) = *v;
    return {};
  });
  // A pair with only its first number read is dropped here and never reaches the caller.
  if (!status) return std::unexpected(std::move(status.error()));
  return pair;
}

}  // namespace core::model::codec
