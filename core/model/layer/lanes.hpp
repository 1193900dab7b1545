#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// Blocks of float and integer lanes (GCC's vector extension) for the row
// loops that must give the bits of their per-pixel counterparts: four lanes
// on any processor (one SSE register on x86-64), eight in functions built
// for AVX2 and sixteen in functions built for AVX-512 (chosen at run time by
// `has_avx2` / `has_avx512`). Only for sources compiled with contraction
// off and without the precompiled header: AVX-512 brings fused
// multiply-adds, which would round products differently from the per-pixel
// code. Vectors never cross a call boundary (every helper is inlined), so
// GCC's warning on the ABI of wide vectors does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

#define QUODA_LANES_INLINE [[gnu::always_inline]] inline
// A lambda over vectors is a function of its own, built for no particular
// processor: were it left out of line (clang leaves large ones out, as under
// the sanitizers), the vectors a function built for AVX hands it would cross
// a call boundary of another ABI and arrive as garbage. Put after the
// lambda's parameters.
#define QUODA_LANES_LAMBDA __attribute__((always_inline))

namespace core::model::layer::lanes {

template <std::size_t N>
struct Lanes;
template <>
struct Lanes<4> {
  using F = float __attribute__((vector_size(16)));
  using I = std::int32_t __attribute__((vector_size(16)));
  using U = std::uint32_t __attribute__((vector_size(16)));
};
template <>
struct Lanes<8> {
  using F = float __attribute__((vector_size(32)));
  using I = std::int32_t __attribute__((vector_size(32)));
  using U = std::uint32_t __attribute__((vector_size(32)));
};
template <>
struct Lanes<16> {
  using F = float __attribute__((vector_size(64)));
  using I = std::int32_t __attribute__((vector_size(64)));
  using U = std::uint32_t __attribute__((vector_size(64)));
};
template <typename V>
QUODA_LANES_INLINE V load(const float* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <typename V>
QUODA_LANES_INLINE void store(float* p, const V& v) {
  std::memcpy(p, &v, sizeof v);
}
// Every lane x (a broadcast, not 0 + x, which would turn -0 into +0).
template <typename V>
QUODA_LANES_INLINE V splat(float x) {
  V v;
  for (std::size_t i = 0; i < sizeof(V) / sizeof(float); ++i) v[i] = x;
  return v;
}

// A comparison result as a vector of lanes with all bits set or none. GCC 12
// keeps the results of sixteen-lane comparisons as AVX-512 mask registers
// and, where they are combined or selected with, turns them back into
// vectors one lane after another; the empty asm makes it take the vector
// form once, where the comparison is made.
template <typename M>
QUODA_LANES_INLINE M held(M m) {
#if !defined(__clang__)
  if constexpr (sizeof(M) == 64) asm("" : "+v"(m));
#endif
  return m;
}

// a where the comparison result m is set, else b, lane by lane. For sixteen
// lanes as bit operations on the lanes: GCC 12 turns the conditional
// operator on vectors of that width into one lane after another.
template <typename M, typename V>
QUODA_LANES_INLINE V pick(const M& m, const V& a, const V& b) {
  if constexpr (sizeof(V) == 64) {
    return (V)(((M)a & m) | ((M)b & ~m));
  } else {
    return m ? a : b;
  }
}

// Whether any lane of a comparison result is set (all its bits are then).
// Clang has neither GCC's AVX-512 builtins nor a way to use the intrinsics
// in a function built for no particular processor; it gets the portable
// forms, which give the same answers.
template <typename M>
QUODA_LANES_INLINE bool any_lane(const M& m) {
#if defined(__x86_64__) && !defined(__clang__)
  if constexpr (sizeof(M) == 64) {
    return __builtin_ia32_ptestmd512((__v16si)m, (__v16si)m, -1) != 0;
  } else if constexpr (sizeof(M) == 32) {
    return __builtin_ia32_movmskps256((__v8sf)m) != 0;
  } else {
    return __builtin_ia32_movmskps((__v4sf)m) != 0;
  }
#else
  std::uint64_t w[sizeof(M) / 8];
  std::memcpy(w, &m, sizeof m);
  std::uint64_t all = 0;
  for (std::uint64_t x : w) all |= x;
  return all != 0;
#endif
}

// Which lanes of a comparison result are set, a bit each (bit k: lane k).
template <typename M>
QUODA_LANES_INLINE std::uint32_t lane_bits(const M& m) {
#if defined(__x86_64__) && !defined(__clang__)
  if constexpr (sizeof(M) == 64) {
    return __builtin_ia32_ptestmd512((__v16si)m, (__v16si)m, -1);
  } else if constexpr (sizeof(M) == 32) {
    return static_cast<std::uint32_t>(__builtin_ia32_movmskps256((__v8sf)m));
  } else {
    return static_cast<std::uint32_t>(__builtin_ia32_movmskps((__v4sf)m));
  }
#else
  std::uint32_t bits = 0;
  for (std::size_t k = 0; k < sizeof(M) / 4; ++k) bits |= static_cast<std::uint32_t>(m[k] != 0) << k;
  return bits;
#endif
}

// The square root of every lane, correctly rounded like `std::sqrt` (a
// negative lane gives NaN; callers keep only lanes that were not negative).
template <typename V>
QUODA_LANES_INLINE V sqrt_lanes(const V& x) {
#if defined(__x86_64__) && !defined(__clang__)
  if constexpr (sizeof(V) == 64) {
    return (V)__builtin_ia32_sqrtps512_mask((__v16sf)x, (__v16sf)x, -1, 4 /* the current rounding */);
  } else if constexpr (sizeof(V) == 32) {
    return (V)__builtin_ia32_sqrtps256((__v8sf)x);
  } else {
    return (V)_mm_sqrt_ps((__m128)x);
  }
#else
  V r = x;
  for (std::size_t i = 0; i < sizeof(V) / sizeof(float); ++i) r[i] = std::sqrt(r[i]);
  return r;
#endif
}

// quantize_unit_byte lane by lane.
template <typename F, typename I>
QUODA_LANES_INLINE I quantize(const F& c) {
  const F zero{};
  const I positive = held(c > zero), full = held(c >= 1.0f);
  const F f = pick(positive & ~full, c, zero) * 255.0f;  // in [0, 255): truncation is exact
  const I whole = __builtin_convertvector(f, I);
  const I rounded = whole - held(f - __builtin_convertvector(whole, F) >= 0.5f);
  return pick(positive, pick(full, I{} + 255, rounded), I{});
}

#if defined(__x86_64__)
inline bool has_avx512() {
  static const bool yes = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512dq") != 0;
  }();
  return yes;
}

inline bool has_avx2() {
  static const bool yes = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return yes;
}
#endif

}  // namespace core::model::layer::lanes

#pragma GCC diagnostic pop
