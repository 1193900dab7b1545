#pragma once

#include "mathlib/vec.hpp"

#include <cstddef>
#include <cstdint>
#include <unordered_map>

// Welding of equal vertex positions: positions are keyed by the exact bit
// patterns of their coordinates. Plain values; a map is used by one thread.
namespace ruzazi_accel::expand {

/// The bit patterns of a position's three f32 coordinates. Keys are equal only
/// when all three words are, so +0.0 and -0.0 differ and equal NaN patterns
/// match.
struct PositionKey {
  std::uint32_t x = 0, y = 0, z = 0;

  static PositionKey from_position(mathlib::Vec3 position);
  friend constexpr bool operator==(PositionKey, PositionKey) = default;
};

/// Hashes a key's twelve bytes (x, y, then z, each little-endian) with
/// SipHash-1-3 under a seed drawn when the hasher is created, so each map
/// gets its own seed and inputs cannot be chosen to collide.
class PositionKeyHasher {
 public:
  PositionKeyHasher();
  std::size_t operator()(const PositionKey& key) const;

 private:
  std::uint64_t k0_;
  std::uint64_t k1_;
};

/// Position key to vertex index.
using PositionMap = std::unordered_map<PositionKey, std::uint64_t, PositionKeyHasher>;

}  // namespace ruzazi_accel::expand
