#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "mathlib/vec.hpp"

// Welding of equal vertices: maps from a key made of a vertex's data (its
// position, and whatever else must agree) to the first vertex with that key.
// The keys come from files, which could choose them to collide under a fixed
// hash and make every insertion walk one long chain, so each map hashes under
// secret keys of its own. Every import welds millions of corners, so the hash
// is a few multiplications, inline: about what an unseeded hash costs.
// Plain values; a map is used by one thread.
namespace mathlib::data {

/// The 128-bit product of `a` and `b` folded to 64 bits (high half xor low
/// half): every bit of either factor reaches the middle of the product, and
/// the fold brings the high half down onto the low bits.
inline std::uint64_t folded_multiply(std::uint64_t a, std::uint64_t b) {
  __extension__ using Wide = unsigned __int128;
  const Wide product = static_cast<Wide>(a) * b;
  return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

/// A fresh secret for a hasher: the next value of the calling thread's
/// stream, which is seeded from the system's entropy when the thread first
/// asks. Any thread.
std::uint64_t draw_hash_secret();

/// Hashes keys of M 64-bit words under secrets drawn when the hasher is made,
/// so that each map has its own: the words are taken in pairs, each word
/// xored with a secret of its place and each pair multiplied (folded); the
/// sum of the pairs is multiplied by a last, odd secret. Without the secrets a
/// file cannot tell which keys share a bucket.
template <std::size_t M>
  requires(M > 0)
class SeededHasher {
 public:
  SeededHasher() {
    for (std::uint64_t& s : secrets_) s = draw_hash_secret();
    secrets_.back() |= 1;  // odd, so never zero: a zero multiplier hashes every key alike
  }

  std::uint64_t hash_words(const std::array<std::uint64_t, M>& words) const {
    std::uint64_t sum = 0;
#pragma GCC unroll 16
    for (std::size_t i = 0; i + 1 < M; i += 2)
      sum += folded_multiply(words[i] ^ secrets_[i], words[i + 1] ^ secrets_[i + 1]);
    if constexpr (M % 2 == 1) sum += folded_multiply(words[M - 1] ^ secrets_[M - 1], secrets_[M]);
    return folded_multiply(sum, secrets_.back());
  }

 private:
  // One per word (rounded up to whole pairs), then the final multiplier.
  std::array<std::uint64_t, M + M % 2 + 1> secrets_;
};

/// Hashes a key of N integer words (of up to 64 bits), each word's bits
/// widened to 64, under per-hasher secrets.
template <class Key>
class WeldKeyHash;

template <std::integral Word, std::size_t N>
  requires(sizeof(Word) <= 8 && N > 0)
class WeldKeyHash<std::array<Word, N>> {
 public:
  // Not noexcept on purpose: libstdc++ then keeps each key's hash in its
  // node, so a lookup compares stored hashes along a chain instead of
  // hashing every key on it again.
  std::size_t operator()(const std::array<Word, N>& key) const {
    return static_cast<std::size_t>(hash_key(key, std::make_index_sequence<N>()));
  }

 private:
  // Each word is read and widened on its own, never two 32-bit words as one
  // 64-bit load: keys are mostly built by word-sized stores just before the
  // lookup, and a load that spans two pending stores waits for both to reach
  // the cache. That wait cost more than the multiplications packing saves.
  template <std::size_t... I>
  std::uint64_t hash_key(const std::array<Word, N>& key, std::index_sequence<I...>) const {
    using Bits = std::make_unsigned_t<Word>;
    return hasher_.hash_words({std::uint64_t{static_cast<Bits>(key[I])}...});
  }

  SeededHasher<N> hasher_;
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
