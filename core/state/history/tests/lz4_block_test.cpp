/*
 * Tests the frame put around an LZ4 block: four bytes of uncompressed length, lowest byte first,
 * then the block. Frames are compared with fixed bytes and with the LZ4 library's own output, then
 * decompressed again, whole and damaged. The variants that reuse a framer or an output list from
 * call to call must give the same as those that start fresh.
 */
#include "core/state/history/lz4_block.hpp"

#include <gtest/gtest.h>
#include <lz4.h>

#include <random>

#include "core/state/history/export_profile_snapshot.hpp"
#include "core/model/document/tests/reader_test_support.hpp"

namespace core::state::history {
namespace {

using reader_test::Bytes;
using reader_test::hex;
using reader_test::to_hex;

// The sixteen bytes are four of length, one token and the eleven literals.
TEST(Lz4Block, EmptyExportProfileIsSixteenBytes) {
  // 11 uncompressed bytes, then the token b0 (eleven literals, no match).
  EXPECT_EQ(to_hex(compress_with_length(encode_export_profile({}))),
            "0b 00 00 00 b0 81 a8 74 65 78 74 75 72 65 73 90");
}

TEST(Lz4Block, RoundTrips) {
  std::mt19937 rng(7);
  // LZ4 starts no match in the last twelve bytes of a block, so 12 and 13 lie on either side of
  // the size where a match first becomes possible.
  for (std::size_t size : {0u, 1u, 12u, 13u, 4096u, 300000u}) {
    Bytes content(size);
    // Random bytes among long runs of equal ones give the block both literals and matches.
    for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<std::uint8_t>(i % 7 == 0 ? rng() : i / 64);
    const Bytes framed = compress_with_length(content);
    // The limit is exactly the content's size, so it must be inclusive.
    auto back = decompress_with_length(framed, size);
    ASSERT_TRUE(back) << size;
    EXPECT_EQ(*back, content) << size;
  }
}

TEST(Lz4Block, DamagedFramesAreRefusedWithoutLargeAllocations) {
  const Bytes good = compress_with_length(Bytes(1000, 0x41));
  Bytes longer_than_block = good;
  // The true length is 1000, or e8 03 in the first two bytes. The announced length is an upper
  // bound for the block's output: less output is accepted, more is an error.
  longer_than_block[0] = 0x10;
  longer_than_block[1] = 0x04;  // 1040 announced: the block gives 1000
  Bytes shorter = good;
  shorter[0] = 0xe8;
  shorter[1] = 0x02;  // 744 announced: the block would write past it
  Bytes cut = good;
  cut.resize(cut.size() - 1);
  struct Case {
    const char* name;
    Bytes framed;
    std::size_t max;
    // Without a value the frame must decompress, to `size` bytes. Even empty content needs a block
    // of one zero token, so a bare length is malformed.
    std::optional<Lz4FrameError> error;
    std::size_t size = 0;
  } cases[] = {
      {"empty", {}, 100, Lz4FrameError::Truncated},
      {"three bytes", hex("01 00 00"), 100, Lz4FrameError::Truncated},
      {"no block at all", hex("00 00 00 00"), 100, Lz4FrameError::MalformedBlock},
      {"the empty block", hex("00 00 00 00 00"), 100, std::nullopt, 0},
      {"4 GiB announced behind two bytes", hex("ff ff ff ff 10 41"), ~std::size_t{0}, Lz4FrameError::TooLong},
      {"above the caller's limit", good, 999, Lz4FrameError::TooLong},
      {"announced past the content: the content", longer_than_block, 2000, std::nullopt, 1000},
      {"announced short of the content", shorter, 2000, Lz4FrameError::MalformedBlock},
      {"block cut", cut, 2000, Lz4FrameError::MalformedBlock},
      {"literal run past the block", hex("05 00 00 00 f0 20 41"), 100, Lz4FrameError::MalformedBlock},
  };
  // The frame announcing 4 GiB comes with the largest possible limit, so its refusal cannot come
  // from the caller's limit. In the last case the token and the byte after it ask for 15 + 32 = 47
  // literals where one follows.
  for (const auto& c : cases) {
    auto r = decompress_with_length(c.framed, c.max);
    if (c.error) {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error(), *c.error) << c.name;
    } else {
      ASSERT_TRUE(r) << c.name;
      EXPECT_EQ(r->size(), c.size) << c.name;
    }
  }
}

// One framer, and one output list, over contents large and small: each
// framed form is byte for byte what `LZ4_compress_default` gives behind the
// length, whatever the list held from the content before.
TEST(Lz4Block, FramerGivesTheBytesOfTheDefaultCompression) {
  std::mt19937 rng(11);
  Lz4Framer framer;
  Bytes out;
  // Small contents follow large ones on purpose: match state left in the framer, or old bytes left
  // in `out`, would change the next frame.
  for (std::size_t size : {300000u, 0u, 1u, 4096u, 1048576u + 40u, 13u, 65536u}) {
    Bytes content(size);
    for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<std::uint8_t>(i % 5 == 0 ? rng() : i / 300);
    // LZ4_compressBound is the worst-case size, so the reference compression cannot run out of
    // room.
    Bytes expected(4 + static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(size))));
    const int n = LZ4_compress_default(reinterpret_cast<const char*>(content.data()),
                                       reinterpret_cast<char*>(expected.data() + 4), static_cast<int>(size),
                                       static_cast<int>(expected.size() - 4));
    expected.resize(4 + static_cast<std::size_t>(n));
    // For 300000 this writes e0 93 04 00.
    for (int i = 0; i < 4; ++i) expected[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size >> (8 * i));
    const auto framed = framer.frame(content, out);
    EXPECT_EQ(Bytes(framed.begin(), framed.end()), expected) << size;
    EXPECT_EQ(compress_with_length(content), expected) << size;
  }
}

// Decompressing into one list kept from frame to frame gives what a fresh
// list gives, for good and damaged frames alike.
TEST(Lz4Block, DecompressingIntoAKeptListGivesTheSame) {
  std::mt19937 rng(5);
  std::vector<Bytes> framed;
  for (std::size_t size : {300000u, 12u, 0u, 70000u}) {
    Bytes content(size);
    for (auto& b : content) b = static_cast<std::uint8_t>(rng() % 4);
    framed.push_back(compress_with_length(content));
  }
  Bytes announced_past = compress_with_length(Bytes(1000, 0x41));
  announced_past[1] = 0x04;  // 1256 announced: the block gives 1000
  framed.push_back(announced_past);
  framed.push_back(hex("05 00 00 00 f0 20 41"));
  framed.push_back(hex("01 00"));
  // Starts shorter than the first content and filled with another value, so the list has to grow,
  // and stale bytes would show in the comparison.
  Bytes kept(5, 0xee);
  for (const Bytes& f : framed) {
    const auto fresh = decompress_with_length(f, 400000);
    // The result is a view into `kept`, which may be longer than the content after a larger frame,
    // so the view's own length is what counts. It is compared before the next call reuses the
    // list.
    const auto into = decompress_with_length_into(f, 400000, kept);
    ASSERT_EQ(into.has_value(), fresh.has_value());
    if (!fresh) {
      EXPECT_EQ(into.error(), fresh.error());
      continue;
    }
    EXPECT_EQ(Bytes(into->begin(), into->end()), *fresh);
    EXPECT_EQ(into->data(), kept.data()) << "the content lies at the front of the kept list";
  }
}

}  // namespace
}  // namespace core::state::history
