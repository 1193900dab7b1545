#pragma once

// Helpers of the reader tests: MessagePack pieces built by hand, and running
// a writer or a reader over bytes in memory.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/codec/byte_sink.hpp"
#include "core/model/codec/byte_source.hpp"
#include "core/model/codec/value_decoder.hpp"
#include "core/model/codec/value_encoder.hpp"
#include "core/model/codec/tests/codec_test_support.hpp"

namespace reader_test {

// Hex fixtures and MessagePack strings come from the codec's own test support.
using codec_test::Bytes;
using codec_test::concat;
using codec_test::hex;
using codec_test::to_hex;

/// A fixstr or str8 value holding `text`.
inline Bytes str(std::string_view text) { return codec_test::mp_str(text); }

/// A bin8 value holding `bytes`.
inline Bytes bin(const Bytes& bytes) {
  Bytes out = {0xc4, static_cast<std::uint8_t>(bytes.size())};
  out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}

/// The bytes `write` puts into a memory sink.
inline Bytes encode(const std::function<void(core::model::codec::ValueEncoder&)>& write) {
  core::model::codec::MemorySink sink;
  core::model::codec::ValueEncoder encoder(sink);
  write(encoder);
  return sink.take_bytes();
}

/// Runs `read` over `bytes` held in memory and gives its result.
template <typename F>
auto decode(const Bytes& bytes, F&& read, bool human_readable = false) {
  core::model::codec::MemorySource source(bytes);
  core::model::codec::ValueDecoder decoder(source, {.human_readable = human_readable});
  return read(decoder);
}

/// "ok" or the error's text, for tables of hostile inputs.
template <typename T>
std::string outcome(const core::model::codec::DecodeResult<T>& r) {
  return r ? "ok" : r.error().to_string();
}

}  // namespace reader_test
