/*
 * Checks a bit set stored in 32-bit words by comparing its raw words, as well as its length and
 * population count, with literal values. Bit i sits in word i / 32 at position i % 32, lowest bit
 * first. A new set starts with its bits on, so tests that need zeros call fill(false) first.
 */
#include "mathlib/data/bitvec.hpp"

#include "support/sanitizer.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

namespace mathlib::data {
namespace {

std::vector<std::uint32_t> words_of(const BitVec& v) { return {v.words().begin(), v.words().end()}; }

TEST(BitVec, CreationSetsEveryBitAndNothingPastTheEnd) {
  struct Row {
    const char* name;
    std::size_t len;
    std::vector<std::uint32_t> words;
  };
  const Row rows[] = {
      {"empty", 0, {}},
      {"one bit", 1, {0x1u}},
      {"one word", 32, {0xFFFFFFFFu}},
      {"33 bits need two words", 33, {0xFFFFFFFFu, 0x1u}},
      {"40 bits", 40, {0xFFFFFFFFu, 0xFFu}},
      {"two full words", 64, {0xFFFFFFFFu, 0xFFFFFFFFu}},
  };
  for (const Row& r : rows) {
    BitVec v(r.len);
    EXPECT_EQ(v.bit_len(), r.len) << r.name;
    // Unused high bits of the last word must stay zero: 40 bits are 32 + 8, so the second word is
    // 0xFF.
    EXPECT_EQ(words_of(v), r.words) << r.name;
    EXPECT_EQ(v.count_ones(), r.len) << r.name;
  }
}

TEST(BitVec, FillSetAndGet) {
  BitVec v(33);
  v.fill(false);
  EXPECT_EQ(words_of(v), (std::vector<std::uint32_t>{0, 0}));
  v.set(32);
  v.set(5);
  v.set(5);
  // Bit 32 lands in word 1 at position 0, and setting bit 5 twice still counts once.
  EXPECT_EQ(words_of(v), (std::vector<std::uint32_t>{1u << 5, 1u}));
  for (std::size_t i = 0; i < 33; ++i) EXPECT_EQ(v.get(i), i == 5 || i == 32) << i;
  EXPECT_EQ(v.count_ones(), 2u);
  v.fill(true);
  EXPECT_EQ(words_of(v), (std::vector<std::uint32_t>{0xFFFFFFFFu, 1u}));

  BitVec empty(0);
  empty.fill(true);
  EXPECT_TRUE(empty.words().empty());
  EXPECT_EQ(BitVec(), empty);
}

// A length near the top of the size range needs 2^59 words: the count must
// not wrap to a handful (a set claiming that length over no words), and a
// set that cannot be allocated fails like any container.
TEST(BitVec, HugeLengthsDoNotWrapTheWordCount) {
#if defined(QUODA_UNDER_ASAN)
  GTEST_SKIP() << "AddressSanitizer ends the process on a request past its largest allocation instead of throwing";
#endif
  // Rounding up by adding 31 would wrap for all three: SIZE_MAX - 30 is the smallest such length
  // and gives 0, SIZE_MAX gives 30, and both divide to zero words.
  for (std::size_t len : {SIZE_MAX, SIZE_MAX - 3, SIZE_MAX - 30}) {
    EXPECT_THROW(BitVec v(len), std::exception) << len;
  }
}

TEST(BitVec, MovedFromSetIsEmpty) {
  BitVec a(40);
  BitVec b(std::move(a));
  EXPECT_EQ(b.bit_len(), 40u);
  EXPECT_EQ(a.bit_len(), 0u);
  // The length must drop to 0 along with the words, or filling here would act on 40 bits with no
  // storage.
  a.fill(true);
  EXPECT_TRUE(a.words().empty());
  BitVec c;
  c = std::move(b);
  EXPECT_EQ(words_of(c), (std::vector<std::uint32_t>{0xFFFFFFFFu, 0xFFu}));
  EXPECT_EQ(b, BitVec());
  b.fill(true);
}

TEST(BitVecDeathTest, IndexPastTheEndStops) {
  BitVec v(33);
  // Bit 33 still falls inside the second allocated word, so only a check against the bit length
  // stops it; 64 is past the words too.
  EXPECT_DEATH(v.get(33), "Index out of bounds");
  EXPECT_DEATH(v.set(64), "Index out of bounds");
  BitVec empty;
  EXPECT_DEATH(empty.get(0), "Index out of bounds");
}

}  // namespace
}  // namespace mathlib::data
