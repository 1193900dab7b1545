#include "mathlib/data/weld_map.hpp"

#include <bit>
#include <random>

namespace mathlib::data {

std::uint64_t draw_hash_secret() {
  // SplitMix64 over a per-thread state drawn once from the system's entropy:
  // the secrets of one thread's maps differ from each other, and without the
  // state none of them can be told.
  thread_local std::uint64_t state = [] {
    std::random_device entropy;
    return (std::uint64_t{entropy()} << 32) | entropy();
  }();
  std::uint64_t z = (state += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

PositionKey position_key(Vec3 p) {
  return {std::bit_cast<std::uint32_t>(p.x), std::bit_cast<std::uint32_t>(p.y), std::bit_cast<std::uint32_t>(p.z)};
}

}  // namespace mathlib::data
