#include "core/state/tool/rgba8_dab_loop.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "core/model/layer/lanes.hpp"
#include "core/state/tool/modules/paint_kernel.hpp"

// Each lane does the arithmetic of the texel-by-texel loop in the same
// order; where that loop branches, both sides are computed and the lane
// takes the side the branch would. This file is compiled with contraction
// off and without the precompiled header (see lanes.hpp): no product is
// fused into an addition. Vectors are passed only between inline helpers.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace core::state::tool {
namespace {

using mathlib::Vec3;
using model::layer::Color;
using namespace model::layer::lanes;
using Corners = std::array<Vec3, 3>;

// The weight of the dab centred at `centre` at `p`: 0 outside its radius.
float weight_at(const Rgba8Dab& dab, const Vec3& centre, const Vec3& p) {
  const float d = mathlib::length(centre - p);
  if (!(d < dab.radius)) return 0.0f;
  return falloff_curve(dab.shape, falloff_value(mathlib::held_unit(d / dab.radius), dab.hardness));
}

// One texel, exactly as painting it alone does with these settings.
void paint_one(const Rgba8Dab& dab, const Corners& corners, const CachedTexel& texel) {
  const float w0 = texel.barycentric.x, w1 = texel.barycentric.y, w2 = 1.0f - w0 - w1;
  const Vec3 p = w0 * corners[0] + w1 * corners[1] + w2 * corners[2];
  float kernel = weight_at(dab, dab.centre, p);
  for (const Vec3& centre : dab.other_centres)
    if (const float k = weight_at(dab, centre, p); k > kernel) kernel = k;
  if (!(kernel > 0.0f)) return;
  if (dab.taken && !dab.taken->take(texel)) return;
  const float strength = dab.flow * kernel;
  for (const Rgba8DabTarget& target : dab.targets) {
    if (!(texel.column < target.width && texel.row < target.height)) continue;
    std::uint32_t& pixel = target.pixels[texel.column + texel.row * target.width];
    const Color old = model::layer::unpack_rgba8(pixel);
    const Color result = dab.erase ? scaled(old, 1.0f - strength) : composite_mix(old, scaled(target.color, strength));
    if (result == old) continue;
    pixel = model::layer::pack_color_rgba8(result);
  }
}

// A block of N texels is three vectors of N words each (a texel is three
// words: weight A, weight B, column | row << 16); `field<F>` gathers word F
// of every texel into one vector, by two shuffles.
template <typename U, std::size_t N, std::size_t F, std::size_t... K>
constexpr U from_first_two(std::index_sequence<K...>) {
  return U{static_cast<std::uint32_t>(3 * K + F < 2 * N ? 3 * K + F : 0)...};
}
template <typename U, std::size_t N, std::size_t F, std::size_t... K>
constexpr U with_third(std::index_sequence<K...>) {
  return U{static_cast<std::uint32_t>(3 * K + F < 2 * N ? K : N + 3 * K + F - 2 * N)...};
}
template <std::size_t N, std::size_t F, typename U>
QUODA_LANES_INLINE U field(const U& a, const U& b, const U& c) {
  constexpr auto lanes = std::make_index_sequence<N>();
  const U ab = __builtin_shuffle(a, b, from_first_two<U, N, F>(lanes));
  return __builtin_shuffle(ab, c, with_third<U, N, F>(lanes));
}

// Lane k holds k.
template <typename U, std::size_t... K>
constexpr U lane_numbers(std::index_sequence<K...>) {
  return U{static_cast<std::uint32_t>(K)...};
}
// Lane k holds lane k + 1's value; the last keeps its own.
template <typename U, std::size_t... K>
constexpr U next_lanes(std::index_sequence<K...>) {
  return U{static_cast<std::uint32_t>(K + 1 < sizeof...(K) ? K + 1 : K)...};
}
// Lane k holds lane k - 1's value; the first keeps its own.
template <typename U, std::size_t... K>
constexpr U previous_lanes(std::index_sequence<K...>) {
  return U{static_cast<std::uint32_t>(K > 0 ? K - 1 : K)...};
}

// `falloff_curve` lane by lane.
template <typename F>
QUODA_LANES_INLINE F curve(FalloffShape shape, const F& s) {
  switch (shape) {
    case FalloffShape::Constant:
      return splat<F>(1.0f);
    case FalloffShape::Smooth:
      return 3.0f * s * s - 2.0f * s * s * s;
    case FalloffShape::SquareRoot:
      return sqrt_lanes(s);
    case FalloffShape::Sphere:
      return sqrt_lanes(2.0f * s - s * s);
    case FalloffShape::Power:
      return s * s;
    case FalloffShape::SharpPower:
      return s * s * s * s;
  }
  return splat<F>(1.0f);
}

// The pixels at `index` where `mask` is set (0 elsewhere; nothing else is
// read).
template <std::size_t N, typename U, typename I>
QUODA_LANES_INLINE U gather(const std::uint32_t* pixels, const U& index, const I& mask) {
#if defined(__x86_64__)
  if constexpr (N == 16) {
    const auto m = static_cast<__mmask16>(__builtin_ia32_ptestmd512((__v16si)mask, (__v16si)mask, -1));
    return (U)__builtin_ia32_gathersiv16si((__v16si)U{}, pixels, (__v16si)index, m, 4);
  } else if constexpr (N == 8) {
    return (U)__builtin_ia32_gathersiv8si((__v8si)U{}, reinterpret_cast<const int*>(pixels), (__v8si)index,
                                          (__v8si)mask, 4);
  }
#endif
  U p{};
  for (std::size_t k = 0; k < N; ++k)
    if (mask[k]) p[k] = pixels[index[k]];
  return p;
}

// Writes the lanes of `p` where `mask` is set to the pixels at `index`.
template <std::size_t N, typename U, typename I>
QUODA_LANES_INLINE void scatter(std::uint32_t* pixels, const U& index, const U& p, const I& mask) {
#if defined(__x86_64__)
  if constexpr (N == 16) {
    const auto m = static_cast<__mmask16>(__builtin_ia32_ptestmd512((__v16si)mask, (__v16si)mask, -1));
    __builtin_ia32_scattersiv16si(pixels, m, (__v16si)index, (__v16si)p, 4);
    return;
  }
#endif
  for (std::size_t k = 0; k < N; ++k)
    if (mask[k]) pixels[index[k]] = p[k];
}

// Texels [0, count) of `texels` (count at most N; the block holds N
// texels, those past count mean nothing). Lanes of a block are painted
// together, so a block must not name one texel twice: the list's order
// (by row, then by column, except where a triangle wraps around the
// texture) makes keys increase along the block, and a block where they do
// not is painted texel by texel.
template <std::size_t N>
QUODA_LANES_INLINE void paint_block(const Rgba8Dab& dab, const Corners& corners, const CachedTexel* texels,
                                    std::size_t count) {
  using F = typename Lanes<N>::F;
  using I = typename Lanes<N>::I;
  using U = typename Lanes<N>::U;
  static_assert(sizeof(CachedTexel) == 3 * sizeof(std::uint32_t));
  constexpr auto lanes = std::make_index_sequence<N>();
  U a, b, c;
  const auto* bytes = reinterpret_cast<const unsigned char*>(texels);
  std::memcpy(&a, bytes, sizeof a);
  std::memcpy(&b, bytes + sizeof a, sizeof b);
  std::memcpy(&c, bytes + 2 * sizeof a, sizeof c);
  const F w0 = (F)field<N, 0>(a, b, c), w1 = (F)field<N, 1>(a, b, c);
  const U key = field<N, 2>(a, b, c);
  const U number = lane_numbers<U>(lanes);
  const auto n = static_cast<std::uint32_t>(count);

  const I distinct = held(key < __builtin_shuffle(key, next_lanes<U>(lanes))) | held(number + 1 >= n);
  if (any_lane(~distinct)) [[unlikely]] {
    for (std::size_t k = 0; k < count; ++k) paint_one(dab, corners, texels[k]);
    return;
  }

  const F zero{}, one = splat<F>(1.0f);
  const F w2 = one - w0 - w1;
  const F x = w0 * corners[0].x + w1 * corners[1].x + w2 * corners[2].x;
  const F y = w0 * corners[0].y + w1 * corners[1].y + w2 * corners[2].y;
  const F z = w0 * corners[0].z + w1 * corners[1].z + w2 * corners[2].z;
  // The distance from `centre`, and the weight at distance `d`.
  auto distance = [&](const Vec3& centre) QUODA_LANES_LAMBDA {
    const F dx = centre.x - x, dy = centre.y - y, dz = centre.z - z;
    return sqrt_lanes(dx * dx + dy * dy + dz * dz);
  };
  auto weigh = [&](const F& d) QUODA_LANES_LAMBDA {
    // The falloff of the normalised distance: clamped to [0, 1]; 1 below the
    // hardness, then falling linearly across the band (no band: 0).
    const F q = d / dab.radius;
    const F t = pick(held(q > zero), pick(held(q < one), q, one), zero);
    const float band = 1.0f - dab.hardness;
    const F fall = band > 0.0f ? one - (t - dab.hardness) / band : zero;
    return curve(dab.shape, pick(held(t < dab.hardness), one, fall));
  };
  const F d = distance(dab.centre);
  I inside = held(number < n) & held(d < dab.radius);
  F kernel;
  if (dab.other_centres.empty()) {
    if (!any_lane(inside)) return;
    kernel = weigh(d);
  } else {
    // The largest weight of the copies: 0 outside each one's radius.
    I near = inside;
    kernel = pick(inside, weigh(d), zero);
    for (const Vec3& centre : dab.other_centres) {
      const F dc = distance(centre);
      const I within = held(number < n) & held(dc < dab.radius);
      if (!any_lane(within)) continue;
      near |= within;
      const F k = weigh(dc);
      kernel = pick(within & held(k > kernel), k, kernel);
    }
    if (!any_lane(near)) return;
    inside = held(number < n);
  }
  inside &= held(kernel > zero);
  if (!any_lane(inside)) return;
  // A block on one row of consecutive columns reads and writes its pixels
  // as one span.
  const U column = key & 0xFFFFu, row = key >> 16;
  const bool span = !any_lane(held(number < n) & held(key != key[0] + number)) && column[0] + n <= 0x10000u;

  // Texels taken before are left alone; the others are taken now. The
  // block names each texel once, in runs of consecutive columns on one row
  // (one run for a span; a block of a narrow triangle crosses rows), each
  // run's bits in one or two words.
  if (dab.taken) [[unlikely]] {
    const U before = __builtin_shuffle(key, previous_lanes<U>(lanes));
    std::uint32_t starts = lane_bits(held(key != before + 1u) | held(column == 0u)) | 1u;
    const std::uint32_t wanted = lane_bits(inside);
    std::uint32_t clear = 0;
    while (starts != 0) {
      const auto k = static_cast<std::uint32_t>(std::countr_zero(starts));
      starts &= starts - 1;
      const std::uint32_t end = starts != 0 ? static_cast<std::uint32_t>(std::countr_zero(starts)) : n;
      if (k >= n) break;
      const std::uint32_t run = wanted >> k & ((std::uint32_t{1} << (end - k)) - 1u);
      if (run != 0) clear |= dab.taken->take_run(texels[k], run) << k;
    }
    inside &= held(((U{} + clear) >> number & 1u) != 0u);
    if (!any_lane(inside)) return;
  }
  const F strength = dab.flow * kernel;

  for (const Rgba8DabTarget& target : dab.targets) {
    const auto width = static_cast<std::uint32_t>(std::min<std::uint64_t>(target.width, 0xFFFFFFFFu));
    const auto height = static_cast<std::uint32_t>(std::min<std::uint64_t>(target.height, 0xFFFFFFFFu));
    const I write = inside & held(column < width) & held(row < height);
    if (!any_lane(write)) continue;
    const U index = column + row * width;
    U pixel;
    std::uint32_t* run = nullptr;
    if (span) {
      run = target.pixels + (std::uint64_t{column[0]} + std::uint64_t{row[0]} * target.width);
#if defined(__x86_64__)
      if constexpr (N == 16) {
        const auto m = static_cast<__mmask16>(__builtin_ia32_ptestmd512((__v16si)write, (__v16si)write, -1));
        pixel = (U)__builtin_ia32_loaddqusi512_mask(reinterpret_cast<const int*>(run), (__v16si)U{}, m);
      } else if constexpr (N == 8) {
        pixel = (U)__builtin_ia32_maskloadd256(reinterpret_cast<const __v8si*>(run), (__v8si)write);
      } else
#endif
      {
        pixel = U{};
        for (std::size_t k = 0; k < N; ++k)
          if (write[k]) pixel[k] = run[k];
      }
    } else {
      pixel = gather<N>(target.pixels, index, write);
    }

    auto channel = [&](unsigned shift) {
      return __builtin_convertvector((I)(pixel >> shift & 0xFFu), F) * model::layer::kByteToUnit;
    };
    const F r0 = channel(0), g0 = channel(8), b0 = channel(16), a0 = channel(24);
    F r, g, bl, al;
    if (dab.erase) {
      const F keep = one - strength;
      r = r0 * keep;
      g = g0 * keep;
      bl = b0 * keep;
      al = a0 * keep;
    } else {
      // Source-over of the colour times the strength, the alpha clamped
      // like std::clamp (a NaN stays).
      const Color& s = target.color;
      const F sa = s.a * strength;
      const F keep = one - sa;
      r = s.r * strength + r0 * keep;
      g = s.g * strength + g0 * keep;
      bl = s.b * strength + b0 * keep;
      const F ao = sa + keep * a0;
      al = pick(held(ao < zero), zero, pick(held(one < ao), one, ao));
    }
    const I changed = write & (held(r != r0) | held(g != g0) | held(bl != b0) | held(al != a0));
    if (!any_lane(changed)) continue;
    const U packed =
        (U)quantize<F, I>(r) | (U)quantize<F, I>(g) << 8 | (U)quantize<F, I>(bl) << 16 | (U)quantize<F, I>(al) << 24;
    if (span) {
#if defined(__x86_64__)
      if constexpr (N == 16) {
        const auto m = static_cast<__mmask16>(__builtin_ia32_ptestmd512((__v16si)changed, (__v16si)changed, -1));
        __builtin_ia32_storedqusi512_mask(reinterpret_cast<int*>(run), (__v16si)packed, m);
        continue;
      } else if constexpr (N == 8) {
        __builtin_ia32_maskstored256(reinterpret_cast<__v8si*>(run), (__v8si)changed, (__v8si)packed);
        continue;
      }
#endif
      for (std::size_t k = 0; k < N; ++k)
        if (changed[k]) run[k] = packed[k];
    } else {
      scatter<N>(target.pixels, index, packed, changed);
    }
  }
}

template <std::size_t N>
QUODA_LANES_INLINE void paint_blocks(const Rgba8Dab& dab, const Corners& corners, std::span<const CachedTexel> texels) {
  std::size_t i = 0;
  for (; i + N <= texels.size(); i += N) paint_block<N>(dab, corners, texels.data() + i, N);
  if (i < texels.size()) {
    // The last block: its texels copied, so nothing past the list is read.
    CachedTexel rest[N] = {};
    std::copy(texels.begin() + static_cast<std::ptrdiff_t>(i), texels.end(), rest);
    paint_block<N>(dab, corners, rest, texels.size() - i);
  }
}

void paint_blocks4(const Rgba8Dab& dab, const Corners& corners, std::span<const CachedTexel> texels) {
  paint_blocks<4>(dab, corners, texels);
}

#if defined(__x86_64__)
// Built for AVX2 without FMA.
[[gnu::target("avx2")]] void paint_blocks8(const Rgba8Dab& dab, const Corners& corners,
                                           std::span<const CachedTexel> texels) {
  paint_blocks<8>(dab, corners, texels);
}
[[gnu::target("avx512f,avx512dq")]] void paint_blocks16(const Rgba8Dab& dab, const Corners& corners,
                                                        std::span<const CachedTexel> texels) {
  paint_blocks<16>(dab, corners, texels);
}
#endif

}  // namespace

void paint_rgba8_texels(const Rgba8Dab& dab, const Corners& corners, std::span<const CachedTexel> texels,
                        DabLanes lanes) {
  if (lanes == DabLanes::One) {
    for (const CachedTexel& texel : texels) paint_one(dab, corners, texel);
    return;
  }
#if defined(__x86_64__)
  if (lanes == DabLanes::Widest && has_avx512()) return paint_blocks16(dab, corners, texels);
  if (lanes != DabLanes::Four && has_avx2()) return paint_blocks8(dab, corners, texels);
#endif
  paint_blocks4(dab, corners, texels);
}

}  // namespace core::state::tool
