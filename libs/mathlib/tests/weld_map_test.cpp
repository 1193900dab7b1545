#include "mathlib/data/weld_map.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mathlib::data {
namespace {

TEST(WeldMap, PositionKeysCompareBitPatterns) {
  struct Row {
    const char* name;
    Vec3 a, b;
    bool same;
  };
  const Row rows[] = {
      {"equal positions", {1, 2, 3}, {1, 2, 3}, true},
      {"signed zeros differ", {0, 0, 0}, {-0.0f, 0, 0}, false},
      {"equal NaN patterns match", {NAN, 0, 0}, {NAN, 0, 0}, true},
      {"coordinates are ordered", {1, 2, 3}, {3, 2, 1}, false},
  };
  for (const Row& r : rows) {
    PositionMap map;
    map.emplace(position_key(r.a), 0);
    map.emplace(position_key(r.b), 1);
    EXPECT_EQ(map.size(), r.same ? 1u : 2u) << r.name;
    EXPECT_EQ(map.at(position_key(r.a)), 0u) << r.name;
  }
  EXPECT_EQ(position_key({1.0f, -0.0f, 0.0f}), (PositionKey{0x3F800000u, 0x80000000u, 0u}));
}

// Each map hashes under a seed of its own, for keys of any integer words: a
// file cannot choose keys that collide in every map.
TEST(WeldMap, EachHasherHasItsOwnSeed) {
  const WeldKeyHash<PositionKey> first_positions, second_positions;
  const PositionKey position = position_key({1, 2, 3});
  EXPECT_EQ(first_positions(position), first_positions(position));
  EXPECT_NE(first_positions(position), second_positions(position));

  using Wide = std::array<std::int64_t, 7>;
  const WeldKeyHash<Wide> first_wide, second_wide;
  const Wide wide{-1, 0, 1, 1000000000, 0, 0, 0};
  EXPECT_EQ(first_wide(wide), first_wide(wide));
  EXPECT_NE(first_wide(wide), second_wide(wide));
  EXPECT_NE(first_wide(wide), first_wide(Wide{-1, 0, 1, 1000000000, 0, 0, 1}));
}

// Flipping any one bit of any word of a key changes its hash: no word, nor
// any bit of one, is dropped or cancelled.
template <class Key>
void expect_every_bit_reaches_the_hash(const Key& base, const char* name) {
  using Word = typename Key::value_type;
  using Bits = std::make_unsigned_t<Word>;
  const WeldKeyHash<Key> hash;
  const std::size_t base_hash = hash(base);
  for (std::size_t i = 0; i < base.size(); ++i)
    for (int bit = 0; bit < static_cast<int>(sizeof(Word) * CHAR_BIT); ++bit) {
      Key flipped = base;
      flipped[i] = static_cast<Word>(static_cast<Bits>(flipped[i]) ^ static_cast<Bits>(Bits{1} << bit));
      EXPECT_NE(hash(flipped), base_hash) << name << ": word " << i << ", bit " << bit;
    }
}

TEST(WeldMap, EveryBitOfEveryWordReachesTheHash) {
  expect_every_bit_reaches_the_hash(position_key({1, 2, 3}), "position");
  expect_every_bit_reaches_the_hash(PositionKey{}, "zero position");
  expect_every_bit_reaches_the_hash(std::array<std::uint32_t, 8>{1, 2, 3, 4, 5, 6, 7, 8}, "eight 32-bit words");
  expect_every_bit_reaches_the_hash(std::array<std::int64_t, 7>{-1, 0, 1, 1000000000, 0, 0, 0}, "seven 64-bit words");
  expect_every_bit_reaches_the_hash(std::array<std::uint16_t, 5>{9, 0, 0xffff, 1, 2}, "five 16-bit words");
  expect_every_bit_reaches_the_hash(std::array<std::int64_t, 1>{42}, "one 64-bit word");
}

// Key sets as meshes give them, and sets that differ only where a weak hash
// loses bits, all spread over the buckets of a map sized for them: with as
// many buckets as keys, a bucket holding more than twelve would take odds of
// about one in a million for a fair hash.
TEST(WeldMap, KeysSpreadOverBuckets) {
  constexpr int kCount = 1 << 15;
  struct Row {
    const char* name;
    std::function<PositionKey(int)> position;
    std::function<std::array<std::int64_t, 7>(int)> wide;
  };
  const Row rows[] = {
      {"grid of positions", [](int i) { return position_key({float(i & 31), float((i >> 5) & 31), float(i >> 10)}); },
       [](int i) { return std::array<std::int64_t, 7>{(i & 31) * 1000000000ll, ((i >> 5) & 31) * 1000000000ll, (i >> 10) * 1000000000ll, 0, 0, 0, 0}; }},
      {"one word's high bits", [](int i) { return PositionKey{7, 7, std::uint32_t(i) << 17}; },
       [](int i) { return std::array<std::int64_t, 7>{0, 0, 0, 0, 0, 0, std::int64_t{i} << 48}; }},
      {"one word's low bits", [](int i) { return PositionKey{0, std::uint32_t(i), 0}; },
       [](int i) { return std::array<std::int64_t, 7>{0, 0, i, 0, 0, 0, 0}; }},
      {"the same value in every word", [](int i) { return PositionKey{std::uint32_t(i), std::uint32_t(i), std::uint32_t(i)}; },
       [](int i) { return std::array<std::int64_t, 7>{i, i, i, i, i, i, i}; }},
  };
  auto largest_bucket = [](const auto& map) {
    std::size_t largest = 0;
    for (std::size_t b = 0; b < map.bucket_count(); ++b) largest = std::max(largest, map.bucket_size(b));
    return largest;
  };
  for (const Row& r : rows) {
    PositionMap positions;
    WeldMap<std::array<std::int64_t, 7>> wide;
    positions.reserve(kCount);
    wide.reserve(kCount);
    for (int i = 0; i < kCount; ++i) {
      positions.emplace(r.position(i), i);
      wide.emplace(r.wide(i), i);
    }
    ASSERT_EQ(positions.size(), std::size_t{kCount}) << r.name;
    ASSERT_EQ(wide.size(), std::size_t{kCount}) << r.name;
    EXPECT_LE(largest_bucket(positions), 12u) << r.name << ": positions";
    EXPECT_LE(largest_bucket(wide), 12u) << r.name << ": seven words";
  }
}

}  // namespace
}  // namespace mathlib::data
