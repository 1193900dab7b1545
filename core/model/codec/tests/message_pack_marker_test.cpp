#include <gtest/gtest.h>

#include "core/model/codec/message_pack_marker.hpp"

namespace {

using core::model::codec::MessagePackMarker;
using K = MessagePackMarker::Kind;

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

}  // namespace
