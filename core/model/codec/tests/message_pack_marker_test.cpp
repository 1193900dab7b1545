// The marker kinds against their bytes, and the decoder's reading of every
// first byte against msgpack-c++ as an independent decoder.

#include <gtest/gtest.h>
#include <msgpack.hpp>

#include <cstdint>

#include "codec_test_support.hpp"
#include "core/model/codec/byte_source.hpp"
#include "core/model/codec/message_pack_marker.hpp"
#include "core/model/codec/value_decoder.hpp"

namespace {

using namespace codec_test;
using core::model::codec::MessagePackMarker;
using K = MessagePackMarker::Kind;

// The encoder names its markers by kind and takes their bytes at compile time.
static_assert(MessagePackMarker{K::Null}.to_u8() == 0xc0);
static_assert(MessagePackMarker{K::Map32}.to_u8() == 0xdf);
static_assert(MessagePackMarker{K::FixStr, 5}.to_u8() == 0xa5);
static_assert(MessagePackMarker::from_u8(0xdc) == MessagePackMarker{K::Array16, 0});
static_assert(MessagePackMarker::from_u8(0xfb) == MessagePackMarker{K::NegativeFixint, 0xfb});

TEST(MessagePackMarker, EveryByteRoundTrips) {
  for (int b = 0; b < 256; ++b) {
    auto byte = static_cast<std::uint8_t>(b);
    EXPECT_EQ(MessagePackMarker::from_u8(byte).to_u8(), byte) << b;
  }
}

TEST(MessagePackMarker, Bytes) {
  const struct {
    MessagePackMarker marker;
    std::uint8_t byte;
  } rows[] = {
      {{K::Null, 0}, 0xc0},      {{K::Reserved, 0}, 0xc1},  {{K::True, 0}, 0xc3},      {{K::Bin8, 0}, 0xc4},
      {{K::F32, 0}, 0xca},       {{K::U64, 0}, 0xcf},       {{K::Str8, 0}, 0xd9},      {{K::Array16, 0}, 0xdc},
      {{K::Array32, 0}, 0xdd},   {{K::Map32, 0}, 0xdf},     {{K::FixArray, 3}, 0x93},  {{K::FixArray, 17}, 0x91},
      {{K::FixStr, 31}, 0xbf},   {{K::FixStr, 33}, 0xa1},   {{K::FixMap, 4}, 0x84},    {{K::PositiveFixint, 5}, 0x05},
      {{K::NegativeFixint, 0xff}, 0xff},
  };
  for (const auto& row : rows) EXPECT_EQ(row.marker.to_u8(), row.byte);
  EXPECT_EQ(MessagePackMarker::from_u8(0xd4), (MessagePackMarker{K::FixExt1, 0}));
  EXPECT_EQ(MessagePackMarker::from_u8(0xe0), (MessagePackMarker{K::NegativeFixint, 0xe0}));
}

// Every first byte followed by zeros (zero lengths and counts, zero numbers,
// fixint elements): the decoder skips exactly the value msgpack-c++ reads,
// which shows that the classification it takes from the marker kinds gives
// every marker its family, its width and its packed number. 0xc1 is refused
// by both.
TEST(MessagePackMarker, TheDecoderReadsEveryFirstByteAsAnIndependentDecoder) {
  constexpr std::size_t kZeros = 40;  // past the longest value here (a fixmap of 15 entries)
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    Bytes bytes(1 + kZeros, 0);
    bytes[0] = static_cast<std::uint8_t>(b);

    std::size_t expected = 0;
    bool independent_reads = true;
    try {
      msgpack::object_handle handle = msgpack::unpack(reinterpret_cast<const char*>(bytes.data()), bytes.size(), expected);
    } catch (const msgpack::parse_error&) {
      independent_reads = false;
    }

    core::model::codec::MemorySource source(bytes);
    core::model::codec::ValueDecoder decoder(source);
    const auto skipped = decoder.skip_value();
    ASSERT_EQ(skipped.has_value(), independent_reads);
    if (!independent_reads) continue;
    // The rest is zeros, one positive fixint each: what is left tells how
    // much the skip took.
    std::size_t left = 0;
    while (decoder.read_u8()) ++left;
    EXPECT_EQ(bytes.size() - left, expected);
  }
}

}  // namespace
