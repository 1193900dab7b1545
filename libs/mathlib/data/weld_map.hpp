#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <unordered_map>

#include "mathlib/vec.hpp"

// Welding of equal vertices: maps from a key made of a vertex's data (its
// position, and whatever else must agree) to the first vertex with that key.
// The keys come from files, which could choose them to collide under a fixed
// hash and make every insertion walk one long chain, so each map hashes under
// a seed of its own. Plain values; a map is used by one thread.
namespace mathlib::data {

/// The state every seeded hasher shares: a 128-bit SipHash-1-3 key drawn
/// when the hasher is made, so that each map gets its own seed.
class SeededHasher {
 public:
  SeededHasher();

 protected:
  /// SipHash-1-3 of the words (8 little-endian bytes each) under this
  /// hasher's seed.
  std::size_t hash_words(std::span<const std::uint64_t> words) const;

 private:
  std::uint64_t k0_;
  std::uint64_t k1_;
};

/// Hashes a key of N integer words (of up to 64 bits), each word's bits
/// widened to 64, under the hasher's seed.
template <class Key>
class WeldKeyHash;

template <std::integral Word, std::size_t N>
  requires(sizeof(Word) <= 8)
class WeldKeyHash<std::array<Word, N>> : SeededHasher {
 public:
  std::size_t operator()(const std::array<Word, N>& key) const {
    std::array<std::uint64_t, N> words;
    for (std::size_t i = 0; i < N; ++i) words[i] = static_cast<std::make_unsigned_t<Word>>(key[i]);
    return hash_words(words);
  }
};

/// Key to the number of the first vertex that had it.
template <class Key>
using WeldMap = std::unordered_map<Key, std::uint64_t, WeldKeyHash<Key>>;

/// The bit patterns of a position's three f32 coordinates. Keys are equal only
/// when all three words are, so +0.0 and -0.0 differ and equal NaN patterns
/// match.
using PositionKey = std::array<std::uint32_t, 3>;

/// The key of `position`.
PositionKey position_key(Vec3 position);

/// Position key to vertex index.
using PositionMap = WeldMap<PositionKey>;

}  // namespace mathlib::data
