/*
 * Pins the 2-4 variant to fixed outputs, then checks that a hash depends on the bytes alone and
 * not on how `write` and `write_u8` calls cut them up. The last test compares `hash_str_id` with a
 * hasher fed by hand.
 */
#include "support/siphash.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace support {
namespace {

// The reference vectors of the SipHash paper: key 00..0f, message 00..(n-1).
TEST(SipHash, Siphash24MatchesReferenceVectors) {
  struct Row { std::size_t len; std::uint64_t expected; };
  // Lengths 0, 1 and 7 stay below one 8-byte word, 8 fills exactly one, and 15 is a word plus 7
  // more bytes.
  const Row rows[] = {
      {0, 0x726fdb47dd0e0e31ULL},
      {1, 0x74f839c593dc67fdULL},
      {7, 0xab0200f58b01d137ULL},
      {8, 0x93f5f5799a932462ULL},
      {15, 0xa129ca6149be45e5ULL},
  };
  // The key bytes read as two little-endian words: 00 is the lowest byte of `k0`, 08 the lowest of
  // `k1`.
  const std::uint64_t k0 = 0x0706050403020100ULL, k1 = 0x0f0e0d0c0b0a0908ULL;
  for (const auto& r : rows) {
    std::vector<std::uint8_t> msg(r.len);
    for (std::size_t i = 0; i < r.len; ++i) msg[i] = static_cast<std::uint8_t>(i);
    SipHasher24 h(k0, k1);
    h.write(msg);
    EXPECT_EQ(h.finish(), r.expected) << "length " << r.len;
  }
}

TEST(SipHash, SplitWritesEqualOneWrite) {
  SipHasher13 whole, parts;
  whole.write(std::string_view("paint_brush_settings"));
  parts.write(std::string_view("paint_"));
  parts.write(std::string_view("brush_set"));
  parts.write(std::string_view("tings"));
  EXPECT_EQ(whole.finish(), parts.finish());

  // Whole words at once and one byte at a time, from every offset in a word.
  std::vector<std::uint8_t> msg(61);
  for (std::size_t i = 0; i < msg.size(); ++i) msg[i] = static_cast<std::uint8_t>(37 * i + 5);
  SipHasher13 bytewise(3, 4);
  for (std::uint8_t b : msg) bytewise.write_u8(b);
  // Split 0 makes the first write empty; split 3 writes 3 bytes and then the other 58.
  for (std::size_t split = 0; split <= 8; ++split) {
    SipHasher13 two(3, 4);
    two.write(std::span(msg).first(split));
    two.write(std::span(msg).subspan(split));
    EXPECT_EQ(two.finish(), bytewise.finish()) << "split at " << split;
  }
}

TEST(SipHash, StringIdAppendsTerminator) {
  SipHasher13 h;
  h.write(std::string_view("layer"));
  h.write_u8(0xff);
  EXPECT_EQ(hash_str_id("layer"), h.finish());
  EXPECT_NE(hash_str_id("layer"), hash_str_id("layers"));
}

}  // namespace
}  // namespace support
