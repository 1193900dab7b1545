#include "core/model/layer/color_run.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/model/layer/canvas.hpp"
#include "core/model/layer/lanes.hpp"
#include "mathlib/color/blend.hpp"

// Blocks of pixels with each channel one vector (GCC's vector extension):
// four lanes on any processor (one SSE register on x86-64), eight where the
// processor has AVX2 (one AVX register) and sixteen where it has AVX-512
// (one ZMM register; the functions built for these are chosen once at run
// time). Each lane does exactly the arithmetic of the per-pixel functions, in
// the same order; where those branch, both sides are computed and the lane
// takes the side the branch would. Products are never fused into additions
// (the AVX2 forms are built without FMA, and this file is compiled with
// contraction off, since AVX-512 brings fused multiply-adds of its own), so
// every product is rounded as in the per-pixel code.
//
// Vectors are passed only between inline helpers (this file's and
// lanes.hpp's), never across a call boundary, so GCC's warning on the ABI of
// wide vectors returned without AVX does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace core::model::layer {
namespace {

using mathlib::color::BlendMode;
using mathlib::color::Color;
using namespace lanes;

static_assert(kColorRunPixels % 16 == 0);

// std::fmin / std::fmax lane by lane where neither lane is NaN and the two
// are not zeros of opposite signs: then the smaller (larger) value is the
// answer whichever argument a tie returns. Other lanes are marked in `odd`:
// which zero or which NaN the library gives depends on the argument order
// the compiler chose for the per-pixel code, so those blocks are left to it.
template <bool Max, typename V, typename M>
QUODA_LANES_INLINE V fminmax(const V& a, const V& b, M& odd) {
  odd |= held(a != a) | held(b != b) | (held(a == 0.0f) & held(b == 0.0f) & held(((M)a ^ (M)b) != 0));
  return Max ? pick(held(a > b), a, b) : pick(held(a < b), a, b);
}

// std::fmin(1, x) for an x that is a quotient: a NaN there is quiet, and
// fmin gives the other argument for a quiet NaN.
template <typename V>
QUODA_LANES_INLINE V min_one(const V& x) {
  const V one = splat<V>(1.0f);
  return pick(held(x != x), one, pick(held(one < x), one, x));
}

// The blend function of `B` on straight channels (mathlib::color::mix);
// lanes it cannot decide alone are marked in `odd`.
template <BlendMode B, typename V, typename M>
QUODA_LANES_INLINE V mix(const V& cb, const V& cs, [[maybe_unused]] M& odd) {
  const V zero{}, one = splat<V>(1.0f), half = splat<V>(0.5f);
  if constexpr (B == BlendMode::Multiply) {
    return cb * cs;
  } else if constexpr (B == BlendMode::Screen) {
    return cb + cs - cb * cs;
  } else if constexpr (B == BlendMode::Overlay) {
    return pick(held(cb <= half), (cb + cb) * cs, one - (one - cs) * ((one - cb) * 2.0f));
  } else if constexpr (B == BlendMode::Darken) {
    return fminmax<false>(cb, cs, odd);
  } else if constexpr (B == BlendMode::Lighten) {
    return fminmax<true>(cb, cs, odd);
  } else if constexpr (B == BlendMode::ColorDodge) {
    const V dodge = min_one(cb / (one - cs));
    return pick(held(cb <= zero), zero, pick(held(cs >= one), one, dodge));
  } else if constexpr (B == BlendMode::ColorBurn) {
    const V burn = one - min_one((one - cb) / cs);
    return pick(held(cb >= one), one, pick(held(cs <= zero), zero, burn));
  } else if constexpr (B == BlendMode::HardLight) {
    return pick(held(cs <= half), (cb + cb) * cs, one - (one - cs) * ((one - cb) * 2.0f));
  } else if constexpr (B == BlendMode::SoftLight) {
    const V low = cb - (one - cb) * ((one - 2.0f * cs) * cb);
    const V d = pick(held(cb <= splat<V>(0.25f)), ((16.0f * cb - 12.0f) * cb + 4.0f) * cb, sqrt_lanes(cb));
    const V high = cb + (d - cb) * (2.0f * cs - 1.0f);
    return pick(held(cs <= half), low, high);
  } else if constexpr (B == BlendMode::Difference) {
    return (V)((M)(cb - cs) & 0x7FFFFFFF);
  } else if constexpr (B == BlendMode::Exclusion) {
    return cb + cs - (cb + cb) * cs;
  } else {
    return cs;  // Mix, Interpolate and numbers outside the enumeration
  }
}

// One block of source pixels, channel by channel.
template <typename F>
struct SourceBlock {
  F r, g, b, a;
};

// The block of a run of source colours at pixel i.
template <std::size_t N>
struct RunSource {
  const ColorRun& run;

  QUODA_LANES_INLINE SourceBlock<typename Lanes<N>::F> operator()(std::size_t i) const {
    using F = typename Lanes<N>::F;
    return {load<F>(run.r + i), load<F>(run.g + i), load<F>(run.b + i), load<F>(run.a + i)};
  }
};

// The block of Rgba8 pixels at pixel i read as colours (`unpack_rgba8`)
// times their weights: the source of an 8-bit layer, converted in
// registers as it is laid over the accumulators. Reads only pixels [0, n).
template <std::size_t N>
struct Rgba8Source {
  const std::uint32_t* pixels;
  const float* weights;  // null: `weight` for every pixel
  float weight;
  std::size_t n;

  QUODA_LANES_INLINE SourceBlock<typename Lanes<N>::F> operator()(std::size_t i) const {
    using F = typename Lanes<N>::F;
    using I = typename Lanes<N>::I;
    using U = typename Lanes<N>::U;
    U p{};
    F w = splat<F>(weight);
    if (i + N <= n) [[likely]] {
      std::memcpy(&p, pixels + i, sizeof p);
      if (weights) w = load<F>(weights + i);
    } else {
      // The last block of a run: nothing past pixel n is read, of the
      // pixels or of the weights.
      for (std::size_t k = i; k < n; ++k) {
        p[k - i] = pixels[k];
        if (weights) w[k - i] = weights[k];
      }
    }
    auto channel = [&](unsigned shift) QUODA_LANES_LAMBDA { return __builtin_convertvector((I)(p >> shift & 0xFFu), F) * kByteToUnit * w; };
    return {channel(0), channel(8), channel(16), channel(24)};
  }
};

// Pixels [i, i + N) of `source` over those of `acc`. A block where a result
// is not finite (`composite` computes such pixels again, held within a
// float's range) or where the blend function met a tie it cannot settle
// alone is recomposed pixel by pixel by `composite` itself.
template <BlendMode B, std::size_t N, typename Source>
QUODA_LANES_INLINE void composite_block(ColorRun& acc, const Source& source, std::size_t i) {
  using F = typename Lanes<N>::F;
  using I = typename Lanes<N>::I;
  const F zero{}, one = splat<F>(1.0f);
  const SourceBlock<F> s = source(i);
  const F as = s.a, ab = load<F>(acc.a + i);
  F r, g, b, a;
  I odd{};
  if constexpr (B == BlendMode::Mix || B == BlendMode::Interpolate) {
    // Source-over, the alpha clamped like std::clamp (a NaN stays).
    const F keep = one - as;
    r = s.r + load<F>(acc.r + i) * keep;
    g = s.g + load<F>(acc.g + i) * keep;
    b = s.b + load<F>(acc.b + i) * keep;
    const F ao = as + keep * ab;
    a = pick(held(ao < zero), zero, pick(held(one < ao), one, ao));
  } else {
    const F ao = as + (one - as) * ab;
    const I empty = held(ao <= zero);  // transparent black there
    const F both = as * ab, source_only = (one - ab) * as, backdrop_only = (one - as) * ab;
    const I backdrop_present = held(ab > zero), source_present = held(as > zero);
    auto channel = [&](const float* backdrop, const F& ps) QUODA_LANES_LAMBDA {
      const F cb = pick(backdrop_present, load<F>(backdrop + i) / ab, zero);
      const F cs = pick(source_present, ps / as, zero);
      const F c = both * mix<B>(cb, cs, odd) + source_only * cs + backdrop_only * cb;
      return pick(empty, zero, c);
    };
    r = channel(acc.r, s.r);
    g = channel(acc.g, s.g);
    b = channel(acc.b, s.b);
    a = pick(empty, zero, ao);
  }
  // A channel that is not finite (NaN, or an infinity where a product or
  // sum passed a float's reach) makes the sum of the four an infinity or
  // NaN, whose difference with itself is NaN: such a block goes the way of
  // `composite`, which computes those pixels again and holds them finite (a
  // sum of finite channels past the range sends its block there too, and
  // gets the same bits).
  const F sum = r + g + b + a;
  odd |= held(sum - sum != zero);
  if (any_lane(odd)) [[unlikely]] {
    for (std::size_t k = 0; k < N; ++k) {
      const Color c = mathlib::color::composite(B, {acc.r[i + k], acc.g[i + k], acc.b[i + k], acc.a[i + k]},
                                                {s.r[k], s.g[k], s.b[k], s.a[k]});
      acc.r[i + k] = c.r;
      acc.g[i + k] = c.g;
      acc.b[i + k] = c.b;
      acc.a[i + k] = c.a;
    }
    return;
  }
  store(acc.r + i, r);
  store(acc.g + i, g);
  store(acc.b + i, b);
  store(acc.a + i, a);
}

template <BlendMode B, std::size_t N, typename Source>
QUODA_LANES_INLINE void composite_blocks(ColorRun& acc, const Source& source, std::size_t n) {
  for (std::size_t i = 0; i < n; i += N) composite_block<B, N>(acc, source, i);
}

template <std::size_t N, typename Source>
QUODA_LANES_INLINE void composite_run(BlendMode mode, ColorRun& acc, const Source& source, std::size_t n) {
  switch (mode) {
    case BlendMode::Mix:
    case BlendMode::Interpolate:
      return composite_blocks<BlendMode::Mix, N>(acc, source, n);
    case BlendMode::Multiply:
      return composite_blocks<BlendMode::Multiply, N>(acc, source, n);
    case BlendMode::Screen:
      return composite_blocks<BlendMode::Screen, N>(acc, source, n);
    case BlendMode::Overlay:
      return composite_blocks<BlendMode::Overlay, N>(acc, source, n);
    case BlendMode::Darken:
      return composite_blocks<BlendMode::Darken, N>(acc, source, n);
    case BlendMode::Lighten:
      return composite_blocks<BlendMode::Lighten, N>(acc, source, n);
    case BlendMode::ColorDodge:
      return composite_blocks<BlendMode::ColorDodge, N>(acc, source, n);
    case BlendMode::ColorBurn:
      return composite_blocks<BlendMode::ColorBurn, N>(acc, source, n);
    case BlendMode::HardLight:
      return composite_blocks<BlendMode::HardLight, N>(acc, source, n);
    case BlendMode::SoftLight:
      return composite_blocks<BlendMode::SoftLight, N>(acc, source, n);
    case BlendMode::Difference:
      return composite_blocks<BlendMode::Difference, N>(acc, source, n);
    case BlendMode::Exclusion:
      return composite_blocks<BlendMode::Exclusion, N>(acc, source, n);
  }
  // Not a mode of the enumeration: blended with the source channel.
  composite_blocks<static_cast<BlendMode>(0xFF), N>(acc, source, n);
}

template <std::size_t N>
QUODA_LANES_INLINE void pack_run(const ColorRun& run, std::size_t n, std::uint32_t* out) {
  using F = typename Lanes<N>::F;
  using I = typename Lanes<N>::I;
  using U = typename Lanes<N>::U;
  for (std::size_t i = 0; i < n; i += N) {
    const U packed = (U)quantize<F, I>(load<F>(run.r + i)) | (U)quantize<F, I>(load<F>(run.g + i)) << 8 |
                     (U)quantize<F, I>(load<F>(run.b + i)) << 16 | (U)quantize<F, I>(load<F>(run.a + i)) << 24;
    std::memcpy(out + i, &packed, std::min(N, n - i) * sizeof(std::uint32_t));
  }
}

// mathlib::held_finite lane by lane: NaN becomes 0, a value past the
// largest float the largest of its sign.
template <typename F>
QUODA_LANES_INLINE F held_lanes(const F& x) {
  const F most = splat<F>(std::numeric_limits<float>::max()), least = splat<F>(-std::numeric_limits<float>::max());
  const F above = pick(held(x < least), least, x);
  const F within = pick(held(above > most), most, above);
  return pick(held(x == x), within, F{});
}

// Values past a float's range are rare, so the run is first only tested:
// the sum of a pixel's channels less itself is 0 where all four are finite
// and NaN where one is not (or where the sum passes the range), and NaN
// stays in the running total. Only a run that holds one is held.
template <std::size_t N>
QUODA_LANES_INLINE void hold_run(ColorRun& run, std::size_t n) {
  using F = typename Lanes<N>::F;
  F unfinished{};
  for (std::size_t i = 0; i < n; i += N) {
    const F sum = load<F>(run.r + i) + load<F>(run.g + i) + load<F>(run.b + i) + load<F>(run.a + i);
    unfinished += sum - sum;
  }
  if (!any_lane(held(unfinished != F{}))) [[likely]]
    return;
  for (std::size_t i = 0; i < n; i += N) {
    store(run.r + i, held_lanes(load<F>(run.r + i)));
    store(run.g + i, held_lanes(load<F>(run.g + i)));
    store(run.b + i, held_lanes(load<F>(run.b + i)));
    store(run.a + i, held_lanes(load<F>(run.a + i)));
  }
}

// The four-lane forms run everywhere; the eight-lane forms are built for
// AVX2 (without FMA) and chosen when the processor has it.
void composite_run4(BlendMode mode, ColorRun& acc, const ColorRun& source, std::size_t n) {
  composite_run<4>(mode, acc, RunSource<4>{source}, n);
}
void composite_rgba8_run4(BlendMode mode, ColorRun& acc, const Rgba8Run& source, std::size_t n) {
  composite_run<4>(mode, acc, Rgba8Source<4>{source.pixels, source.weights, source.weight, n}, n);
}
void pack_run4(const ColorRun& run, std::size_t n, std::uint32_t* out) { pack_run<4>(run, n, out); }
void hold_run4(ColorRun& run, std::size_t n) { hold_run<4>(run, n); }

#if defined(__x86_64__)
[[gnu::target("avx2")]] void composite_run8(BlendMode mode, ColorRun& acc, const ColorRun& source, std::size_t n) {
  composite_run<8>(mode, acc, RunSource<8>{source}, n);
}
[[gnu::target("avx2")]] void composite_rgba8_run8(BlendMode mode, ColorRun& acc, const Rgba8Run& source,
                                                  std::size_t n) {
  composite_run<8>(mode, acc, Rgba8Source<8>{source.pixels, source.weights, source.weight, n}, n);
}
[[gnu::target("avx2")]] void pack_run8(const ColorRun& run, std::size_t n, std::uint32_t* out) {
  pack_run<8>(run, n, out);
}
[[gnu::target("avx2")]] void hold_run8(ColorRun& run, std::size_t n) { hold_run<8>(run, n); }

[[gnu::target("avx512f,avx512dq")]] void composite_run16(BlendMode mode, ColorRun& acc, const ColorRun& source,
                                                        std::size_t n) {
  composite_run<16>(mode, acc, RunSource<16>{source}, n);
}
[[gnu::target("avx512f,avx512dq")]] void composite_rgba8_run16(BlendMode mode, ColorRun& acc,
                                                              const Rgba8Run& source, std::size_t n) {
  composite_run<16>(mode, acc, Rgba8Source<16>{source.pixels, source.weights, source.weight, n}, n);
}
[[gnu::target("avx512f,avx512dq")]] void pack_run16(const ColorRun& run, std::size_t n, std::uint32_t* out) {
  pack_run<16>(run, n, out);
}
[[gnu::target("avx512f,avx512dq")]] void hold_run16(ColorRun& run, std::size_t n) { hold_run<16>(run, n); }

#endif

// The lanes per block the processor and the caller's choice allow.
std::size_t lanes_for(ColorRunLanes lanes) {
#if defined(__x86_64__)
  if (lanes == ColorRunLanes::Widest && has_avx512()) return 16;
  if (lanes != ColorRunLanes::Four && has_avx2()) return 8;
#else
  (void)lanes;
#endif
  return 4;
}

}  // namespace

void composite_color_run(BlendMode mode, ColorRun& acc, const ColorRun& source, std::size_t n, ColorRunLanes lanes) {
  n = std::min(n, kColorRunPixels);
#if defined(__x86_64__)
  switch (lanes_for(lanes)) {
    case 16:
      return composite_run16(mode, acc, source, n);
    case 8:
      return composite_run8(mode, acc, source, n);
  }
#endif
  composite_run4(mode, acc, source, n);
}

void composite_rgba8_run(BlendMode mode, ColorRun& acc, const Rgba8Run& source, std::size_t n,
                         ColorRunLanes lanes) {
  n = std::min(n, kColorRunPixels);
#if defined(__x86_64__)
  switch (lanes_for(lanes)) {
    case 16:
      return composite_rgba8_run16(mode, acc, source, n);
    case 8:
      return composite_rgba8_run8(mode, acc, source, n);
  }
#endif
  composite_rgba8_run4(mode, acc, source, n);
}

void pack_color_run(const ColorRun& run, std::size_t n, std::uint32_t* out, ColorRunLanes lanes) {
  n = std::min(n, kColorRunPixels);
#if defined(__x86_64__)
  switch (lanes_for(lanes)) {
    case 16:
      return pack_run16(run, n, out);
    case 8:
      return pack_run8(run, n, out);
  }
#endif
  pack_run4(run, n, out);
}

void hold_color_run(ColorRun& run, std::size_t n, ColorRunLanes lanes) {
  n = std::min(n, kColorRunPixels);
#if defined(__x86_64__)
  switch (lanes_for(lanes)) {
    case 16:
      return hold_run16(run, n);
    case 8:
      return hold_run8(run, n);
  }
#endif
  hold_run4(run, n);
}

}  // namespace core::model::layer
