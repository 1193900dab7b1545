#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/model/codec/decode_error.hpp"
#include "core/model/codec/value_decoder.hpp"

// One whole value read ahead into memory, for values read without a tag by
// trying alternatives in turn (`ScalarOrVector`). The value is kept as its
// own MessagePack bytes, exactly as they were read: what its markers said
// (integer width and sign, float width) stays, and it takes no more memory
// than it took in the input. Each alternative reads it again through a
// decoder of its own (`reread`), so a refused alternative leaves nothing
// behind. Plain value; owned by the reader.
namespace core::model::codec {

class BufferedValue {
 public:
  /// The value's MessagePack bytes (one complete value).
  std::span<const std::uint8_t> bytes() const { return bytes_; }
  /// The words of this value in refusal texts ("integer `3`", "sequence",
  /// "string \"a\"", "byte array" for a string that is not UTF-8, ...).
  FoundValue found() const;

 private:
  friend DecodeResult<BufferedValue> read_buffered_value(ValueDecoder& decoder);
  std::vector<std::uint8_t> bytes_;
};

/// Reads one whole value of any kind into a BufferedValue. Arrays and maps
/// take the nesting budget while they are read; an extension value is
/// refused ("invalid type: newtype struct, expected any value"); 0xc1 is
/// UnexpectedMarker. A byte offered from a byte string is kept as the 8-bit
/// unsigned integer 0xcc and the byte. A buffer that cannot grow fails with
/// DataReadFailed (out of memory).
DecodeResult<BufferedValue> read_buffered_value(ValueDecoder& decoder);

/// Reads `value` again with `read` (a callable taking a ValueDecoder&) over a
/// fresh decoder with `options`, and gives what `read` gives. The value was
/// read within the nesting budget, so the fresh budget never refuses it.
template <typename Read>
auto reread(const BufferedValue& value, DecodeOptions options, Read&& read) {
  MemorySource source(value.bytes());
  ValueDecoder decoder(source, options);
  return read(decoder);
}

}  // namespace core::model::codec
