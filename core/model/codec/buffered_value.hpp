#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/model/codec/decode_error.hpp"
#include "core/model/codec/value_decoder.hpp"

// One whole value read ahead into memory, keeping what its marker said
// (integer width and sign, float width), for values read without a tag by
// trying alternatives in turn. Plain value; owned by the reader.
namespace core::model::codec {

struct BufferedValue {
  enum class Kind { Nil, Bool, U8, U16, U32, U64, I8, I16, I32, I64, F32, F64, String, Bytes, Sequence, Map };
  Kind kind = Kind::Nil;
  bool boolean = false;
  std::uint64_t unsigned_value = 0;  ///< U8 .. U64 (a positive fixint counts as U8)
  std::int64_t signed_value = 0;     ///< I8 .. I64 (a negative fixint counts as I8)
  float f32 = 0;
  double f64 = 0;
  std::string text;                  ///< String (valid UTF-8)
  std::vector<std::uint8_t> bytes;   ///< Bytes (a byte string, or a string that is not UTF-8)
  std::vector<BufferedValue> items;  ///< Sequence: the elements; Map: key, value, key, value, ...

  /// The words of this value in refusal texts ("integer `3`", "sequence", ...).
  FoundValue found() const;
};

/// Reads one whole value of any kind into a BufferedValue. Arrays and maps
/// take the nesting budget while they are read; an extension value is
/// refused ("invalid type: newtype struct, expected any value"); 0xc1 is
/// UnexpectedMarker. A byte offered from a byte string is a U8.
DecodeResult<BufferedValue> read_buffered_value(ValueDecoder& decoder);

}  // namespace core::model::codec
