#include "mathlib/data/weld_map.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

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

}  // namespace
}  // namespace mathlib::data
