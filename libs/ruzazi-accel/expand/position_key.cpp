#include "ruzazi-accel/expand/position_key.hpp"

#include "support/siphash.hpp"

#include <array>
#include <bit>
#include <random>

namespace ruzazi_accel::expand {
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

void put_le32(std::uint8_t* out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

PositionKey PositionKey::from_position(mathlib::Vec3 p) {
  return {std::bit_cast<std::uint32_t>(p.x), std::bit_cast<std::uint32_t>(p.y), std::bit_cast<std::uint32_t>(p.z)};
}

PositionKeyHasher::PositionKeyHasher() {
  thread_local SeedSource seed;
  k0_ = seed.k0++;
  k1_ = seed.k1;
}

std::size_t PositionKeyHasher::operator()(const PositionKey& key) const {
  std::array<std::uint8_t, 12> bytes{};
  put_le32(bytes.data(), key.x);
  put_le32(bytes.data() + 4, key.y);
  put_le32(bytes.data() + 8, key.z);
  support::SipHasher13 hasher(k0_, k1_);
  hasher.write(bytes);
  return static_cast<std::size_t>(hasher.finish());
}

}  // namespace ruzazi_accel::expand
