#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/codec/byte_source.hpp"
#include "core/model/codec/decode_error.hpp"
#include "core/model/codec/function_ref.hpp"

// The one MessagePack reader of documents and history snapshots. Readers of
// the document types build their values through it: single values with the
// read_* operations, records, enums, lists and fixed arrays with the shape
// readers below, which apply the shared acceptance rules (map, array and
// byte-string forms; keys by name, bytes or position; skipped unknown keys;
// duplicate, missing and defaulted fields; enums by name, bytes, index or as
// a one-entry map) and build every refusal text.
//
// One decoder reads one top-level value from one byte source on one thread.
// The first failure ends the read: the decoder is not used again after it.
namespace core::model::codec {

template <typename T>
using DecodeResult = std::expected<T, MessagePackDecodeError>;
using DecodeStatus = std::expected<void, MessagePackDecodeError>;

/// Immutable text shared by reference count: copies of a document value share
/// one block instead of copying the text.
using SharedString = std::shared_ptr<const std::string>;

/// Two unsigned 32-bit numbers stored as a two-element array (resolutions).
struct UnsignedPair {
  std::uint32_t first = 0;
  std::uint32_t second = 0;
  friend bool operator==(const UnsignedPair&, const UnsignedPair&) = default;
};

/// Memory that a byte string is read into while its bytes arrive
/// (`ValueDecoder::read_byte_array_into`), so that bulk data lands where it
/// is kept without a copy in between. The reader asks for room only as
/// bytes arrive: never more than twice what has arrived and never more than
/// the announced length, so a false length costs nothing. One reader, one
/// thread.
class ByteArrayTarget {
 public:
  virtual ~ByteArrayTarget() = default;
  /// Makes room for `size` bytes in all, keeping the first `kept` bytes
  /// (`kept` <= `size`), and returns the memory; null when it cannot be had
  /// (the read then fails with the out-of-memory error).
  virtual std::uint8_t* grow(std::size_t size, std::size_t kept) = 0;
};

/// How a decoder is set up.
struct DecodeOptions {
  /// On for the document readers and the "model" and layer-span snapshot
  /// readers; off for the scene, surface and export-profile snapshot
  /// readers. Only values whose stored form depends on it ask for it.
  bool human_readable = true;
};

/// The kind a value's marker announces.
enum class ValueKind { Nil, Bool, Unsigned, Signed, Float, String, Bytes, Sequence, Map, Extension };

/// What happens to a record field that the stored record lacks.
enum class FieldPresence : std::uint8_t {
  Required,   ///< missing in a map: "missing field"; missing in an array: invalid length
  Optional,   ///< missing in a map: absent; missing in an array: invalid length
  Defaulted,  ///< missing anywhere: the default (unless the record takes no defaults in array form)
};

/// One stored field of a record, in declaration order.
struct FieldSpec {
  std::string_view name;
  FieldPresence presence = FieldPresence::Required;
};

/// The reading table of a record type.
struct RecordShape {
  std::string_view expected;     ///< "struct TextureSet" (some settings records: the bare name)
  std::string_view length_text;  ///< "struct TextureSet with 9 elements" ("... with 1 element")
  std::span<const FieldSpec> fields;  ///< at most 64
  /// False for records whose array form must give every field.
  bool defaults_in_array_form = true;
};

/// The reading table of an enum type.
struct EnumShape {
  std::string_view expected;               ///< "enum BlendMode"
  std::span<const std::string_view> names;  ///< variant names in declaration order (at most 64)
  std::uint64_t payload_mask = 0;           ///< bit i set: variant i carries one payload value
};

/// Reads MessagePack values from a byte source, which the caller keeps alive.
class ValueDecoder {
 public:
  /// Nesting budget at start: at most 1023 arrays, maps and extension values
  /// can be open inside one another.
  static constexpr std::uint16_t kNestingBudget = 1024;
  /// A list reserves room for at most this many bytes of elements before they
  /// arrive, whatever count the data announces.
  static constexpr std::size_t kListReserveBytes = 1024 * 1024;

  explicit ValueDecoder(ByteSource& source, DecodeOptions options = {});
  ValueDecoder(const ValueDecoder&) = delete;
  ValueDecoder& operator=(const ValueDecoder&) = delete;
  ValueDecoder(ValueDecoder&&) = default;
  ValueDecoder& operator=(ValueDecoder&&) = default;

  bool is_human_readable() const { return options_.human_readable; }

  // ---- single values -------------------------------------------------------
  // Numbers and booleans take nil, booleans, integers and floats and refuse
  // the ones they cannot use with "invalid type"; a string, byte string,
  // array, map, extension or 0xc1 fails with UnexpectedMarker before anything
  // after the marker is read.

  /// false or true; anything else refused against "a boolean".
  DecodeResult<bool> read_bool();
  /// Any integer encoding whose value fits; else "invalid value" against
  /// "u8" / "u32" / "u64" / "usize" / "i32". Floats are never converted.
  DecodeResult<std::uint8_t> read_u8();
  DecodeResult<std::uint32_t> read_u32();
  DecodeResult<std::uint64_t> read_u64();
  /// Indices and counts (the machine word): expected text "usize".
  DecodeResult<std::uint64_t> read_usize();
  DecodeResult<std::int32_t> read_i32();
  /// float 32 unchanged, float 64 narrowed (sign kept, NaN included), every
  /// integer converted to the nearest float; nil and booleans refused
  /// against "f32".
  DecodeResult<float> read_f32();
  /// A UTF-8 string (else InvalidUtf8), or a byte string holding UTF-8 (else
  /// "invalid value: byte array, expected a string"); anything else refused
  /// against "a string".
  DecodeResult<std::string> read_string();
  /// `read_string`, the text then moved into one shared block (names of
  /// export textures, references and domains). Errors: those of read_string.
  DecodeResult<SharedString> read_shared_string();
  /// Two u32 values as an array (or a byte string's first two bytes) against
  /// "a sequence of 2 u32 values": fewer elements fail with "invalid length",
  /// more with a count mismatch carrying 2 once both are read; each element
  /// is read as a u32.
  DecodeResult<UnsignedPair> read_unsigned_pair();
  /// A byte string, or a string that is not UTF-8, as bytes; a UTF-8 string
  /// and everything else refused against "byte array".
  DecodeResult<std::vector<std::uint8_t>> read_byte_array();
  /// `read_byte_array`, its bytes placed in `target` as they arrive; gives
  /// their count. The same values are taken and refused. On a failure the
  /// target may hold part of the bytes.
  DecodeResult<std::size_t> read_byte_array_into(ByteArrayTarget& target);
  /// An optional value: consumes a nil and answers false; otherwise leaves
  /// the value for the inner reader and answers true. A byte offered as an
  /// element of a byte string is refused against "option".
  DecodeResult<bool> read_option_present();
  /// Reads one whole value of any kind and drops it (strings need not be
  /// UTF-8). Fails only on 0xc1, a read failure or the nesting budget.
  DecodeStatus skip_value();
  /// The kind of the next value, without consuming it.
  DecodeResult<ValueKind> peek_kind();

  // ---- shaped values -------------------------------------------------------

  /// A record as a map (keys by name as text or bytes, or by position; other
  /// keys skipped; a repeated field fails before its value is read; after the
  /// entries, missing fields are settled in declaration order), as an array
  /// of its fields in order (fewer: "invalid length"; more: count mismatch
  /// carrying the field count) or as a byte string whose bytes are offered to
  /// the fields as integers (extra bytes ignored).
  /// `read_field(decoder, i)` reads field i's value (exactly one value, with
  /// the decoder it is given; a Tracked field takes its stamp once the value
  /// is read); `fill_missing(i)` is
  /// called for each optional or defaulted field that got no value, in
  /// declaration order, so the caller can store its default. `begin()` is
  /// called once the value is known to be a record (a map or array that
  /// passed the nesting budget, or a byte string), before any key or field:
  /// records that draw their fields' stamps when they begin draw them there.
  DecodeStatus read_record(const RecordShape& shape, FunctionRef<DecodeStatus(ValueDecoder&, std::size_t)> read_field,
                           FunctionRef<void(std::size_t)> fill_missing = {}, FunctionRef<void()> begin = {});
  /// An enum value: a bare identifier (name as text or bytes, or index) for
  /// a variant without payload, or a one-entry map from the identifier to
  /// the payload (nil for a variant without payload). Gives the variant's
  /// index; `read_payload(decoder, i)` reads the payload of variant i.
  DecodeResult<std::size_t> read_enum(const EnumShape& shape,
                                      FunctionRef<DecodeStatus(ValueDecoder&, std::size_t)> read_payload = {});
  /// A list: an array of any length, or a byte string whose bytes are the
  /// elements (offered as integers). `reserve(n)` is told how many elements
  /// to make room for (never more than 1 MiB worth of `element_size`), then
  /// `read_element` is called once per element.
  DecodeStatus read_list(std::string_view expected, std::size_t element_size,
                         FunctionRef<DecodeStatus(ValueDecoder&)> read_element,
                         FunctionRef<void(std::size_t)> reserve = {});
  /// A fixed array or tuple of exactly `length` elements ("an array of length
  /// 4", "a tuple of size 3", "a sequence of 2 u32 values"): fewer fail with
  /// "invalid length", more with a count mismatch carrying `length`; from a
  /// byte string the first `length` bytes are the elements.
  DecodeStatus read_fixed_array(std::string_view expected, std::size_t length,
                                FunctionRef<DecodeStatus(ValueDecoder&, std::size_t)> read_element);

 private:
  friend struct DecoderInternals;

  ByteSource* source_;
  DecodeOptions options_;
  const std::uint8_t* cursor_ = nullptr;
  const std::uint8_t* end_ = nullptr;
  bool source_ended_ = false;
  std::optional<std::uint8_t> kept_marker_;
  // A byte of a byte string standing for the next value (records and lists
  // read from byte strings); it is an unsigned integer to every reader.
  std::optional<std::uint8_t> offered_byte_;
  std::uint16_t budget_ = kNestingBudget;
  std::vector<std::uint8_t> scratch_;
};

}  // namespace core::model::codec
