#include "mathlib/data/weld_map.hpp"

#include <bit>
#include <random>

#include "support/siphash.hpp"

namespace mathlib::data {
namespace {

// Per-thread seed drawn once from the system's entropy; each new hasher
// advances the first half so that no two maps share a seed.
struct SeedSource {
  std::uint64_t k0;
  std::uint64_t k1;
  SeedSource() {
    std::random_device rd;
    k0 = (std::uint64_t{rd()} << 32) | rd();
    k1 = (std::uint64_t{rd()} << 32) | rd();
  }
};

}  // namespace

SeededHasher::SeededHasher() {
  thread_local SeedSource seed;
  k0_ = seed.k0++;
  k1_ = seed.k1;
}

std::size_t SeededHasher::hash_words(std::span<const std::uint64_t> words) const {
  support::SipHasher13 hasher(k0_, k1_);
  for (std::uint64_t w : words) hasher.write_u64(w);
  return static_cast<std::size_t>(hasher.finish());
}

PositionKey position_key(Vec3 p) {
  return {std::bit_cast<std::uint32_t>(p.x), std::bit_cast<std::uint32_t>(p.y), std::bit_cast<std::uint32_t>(p.z)};
}

}  // namespace mathlib::data
