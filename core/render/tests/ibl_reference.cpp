/*
 * Computes the image-based-lighting passes texel by texel on the CPU, as expected values for the
 * GPU results. Each whole-level pass runs its texel function over six faces in parallel. That
 * function turns texel positions into directions with face_direction and reads the source through
 * sample_bilinear or sample_trilinear, which map the direction back to a face and cross face edges
 * in fetch. process_environment chains the passes: the radiance chain must be complete before
 * prefiltering, because rough samples read its smaller levels.
 */
#include "ibl_reference.hpp"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <bit>
#include <cmath>

namespace core::render::reference {
namespace {

constexpr float kPi = 3.14159265359f;

// The vector must not be zero, since its length is the divisor.
Vec3 normalized(Vec3 v) {
  const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return {v.x / len, v.y / len, v.z / len};
}

// The face and face point (u right, v up, in [-1, 1]) a direction points at.
void face_point(Vec3 d, std::uint32_t& face, float& u, float& v) {
  const float ax = std::abs(d.x), ay = std::abs(d.y), az = std::abs(d.z);
  // The largest component picks the face, and ties go to x, then y. This inverts face_direction:
  // (2, 1, -1) gives face 0 with u = 0.5 and v = 0.5, and face_direction turns that into (1, 0.5,
  // -0.5), the same direction.
  if (ax >= ay && ax >= az) {
    face = d.x > 0 ? 0 : 1;
    u = (d.x > 0 ? -d.z : d.z) / ax;
    v = d.y / ax;
  } else if (ay >= az) {
    face = d.y > 0 ? 2 : 3;
    u = d.x / ay;
    v = (d.y > 0 ? -d.z : d.z) / ay;
  } else {
    face = d.z > 0 ? 4 : 5;
    u = (d.z > 0 ? d.x : -d.x) / az;
    v = d.y / az;
  }
}

// Texel (x, y) of `face`, possibly beyond the face's edge: such a texel is
// the nearest texel of the face its centre's direction points at; beyond a
// corner, where three faces meet, the mean of the three corner texels.
Vec4 fetch(const CubeLevel& level, std::uint32_t face, int x, int y) {
  const int n = static_cast<int>(level.size);
  const bool x_in = x >= 0 && x < n, y_in = y >= 0 && y < n;
  if (x_in && y_in) return level.at(face, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
  // Clamping one coordinate at a time leaves each nested call with a single coordinate outside, so
  // the recursion stops after one step.
  if (!x_in && !y_in) {
    const int cx = std::clamp(x, 0, n - 1), cy = std::clamp(y, 0, n - 1);
    return (level.at(face, static_cast<std::uint32_t>(cx), static_cast<std::uint32_t>(cy)) + fetch(level, face, x, cy) +
            fetch(level, face, cx, y)) *
           (1.0f / 3.0f);
  }
  // The face plane is extended past its edge and the direction looked up again. With n = 4, texel
  // (4, 1) of face 0 has u = 1.25 and v = 0.25, so its direction is (1, 0.25, -1.25). That points
  // at face 5 with u = -0.8 and v = 0.2, which is texel (0, 1) there.
  const float u = (2.0f * static_cast<float>(x) + 1.0f) / static_cast<float>(n) - 1.0f;
  const float v = -((2.0f * static_cast<float>(y) + 1.0f) / static_cast<float>(n) - 1.0f);
  std::uint32_t f = 0;
  float fu = 0, fv = 0;
  face_point(face_direction(face, u, v), f, fu, fv);
  // The clamp covers fu = 1, which would otherwise give index n.
  const int fx = std::clamp(static_cast<int>(std::floor((fu + 1.0f) * 0.5f * static_cast<float>(n))), 0, n - 1);
  const int fy = std::clamp(static_cast<int>(std::floor((1.0f - fv) * 0.5f * static_cast<float>(n))), 0, n - 1);
  return level.at(f, static_cast<std::uint32_t>(fx), static_cast<std::uint32_t>(fy));
}

std::uint32_t reverse_bits(std::uint32_t i) {
  std::uint32_t r = 0;
  for (int b = 0; b < 32; ++b) r |= ((i >> b) & 1u) << (31 - b);
  return r;
}

std::array<float, 2> hammersley(std::uint32_t i, std::uint32_t n) {
  // The second coordinate mirrors the index bits behind the binary point, as the factor is 2^-32:
  // i = 1 gives 0.5, i = 2 gives 0.25 and i = 3 gives 0.75.
  return {static_cast<float>(i) / static_cast<float>(n), static_cast<float>(reverse_bits(i)) * 2.3283064365386963e-10f};
}

// A GGX half vector around +Z for alpha^2 = a2.
Vec3 ggx_sample(std::array<float, 2> xi, float a2) {
  const float phi = 2.0f * kPi * xi[0];
  // xi[1] = 0 gives the pole itself. With a2 = 0 the numerator and denominator are equal, so every
  // sample falls on +Z; xi[1] must stay below 1 there, or this becomes 0/0.
  const float cos_theta = std::sqrt((1.0f - xi[1]) / (1.0f + (a2 - 1.0f) * xi[1]));
  const float sin_theta = std::sqrt(1.0f - cos_theta * cos_theta);
  return {sin_theta * std::cos(phi), sin_theta * std::sin(phi), cos_theta};
}

template <class F>
CubeLevel whole_level(std::uint32_t size, F texel) {
  CubeLevel out = CubeLevel::filled(size, {});
  // One task index per row of the whole cube: with size 4, row 9 is face 2, y = 1. Rows write
  // separate texels and the vector is already at full size, so no locking is needed, but `texel`
  // must tolerate concurrent calls.
  tbb::parallel_for(std::uint32_t{0}, 6 * size, [&](std::uint32_t row) {
    const std::uint32_t face = row / size, y = row % size;
    for (std::uint32_t x = 0; x < size; ++x) out.set(face, x, y, texel(face, x, y));
  });
  return out;
}

}  // namespace

CubeLevel CubeLevel::filled(std::uint32_t size, Vec4 value) {
  CubeLevel level;
  level.size = size;
  level.texels.resize(6ull * size * size * 4);
  for (std::size_t i = 0; i < level.texels.size(); i += 4) {
    level.texels[i] = value.x;
    level.texels[i + 1] = value.y;
    level.texels[i + 2] = value.z;
    level.texels[i + 3] = value.w;
  }
  return level;
}

Vec4 CubeLevel::at(std::uint32_t face, std::uint32_t x, std::uint32_t y) const {
  // Widening `face` first keeps the index arithmetic in size_t. For size 4, face 1, x = 2, y = 3
  // the offset is 4 * ((4 + 3) * 4 + 2) = 120. The coordinates are not range-checked; fetch brings
  // them inside first.
  const float* t = &texels[4 * ((static_cast<std::size_t>(face) * size + y) * size + x)];
  return {t[0], t[1], t[2], t[3]};
}

void CubeLevel::set(std::uint32_t face, std::uint32_t x, std::uint32_t y, Vec4 value) {
  float* t = &texels[4 * ((static_cast<std::size_t>(face) * size + y) * size + x)];
  t[0] = value.x;
  t[1] = value.y;
  t[2] = value.z;
  t[3] = value.w;
}

// The result is not normalised, and u and v may lie outside [-1, 1]: fetch, the downsample and the
// blur use that to step past an edge. Face 5 and anything above it take the default case.
Vec3 face_direction(std::uint32_t face, float u, float v) {
  switch (face) {
    case 0: return {1, v, -u};
    case 1: return {-1, v, u};
    case 2: return {u, 1, -v};
    case 3: return {u, -1, v};
    case 4: return {u, v, 1};
    default: return {-u, v, -1};
  }
}

Vec3 texel_direction(std::uint32_t face, std::uint32_t x, std::uint32_t y, std::uint32_t size) {
  const float s = static_cast<float>(size);
  // v is negated because rows run downwards: texel (0, 0) of a 4-texel face is at u = -0.75, v =
  // 0.75.
  return face_direction(face, (2.0f * static_cast<float>(x) + 1.0f) / s - 1.0f,
                        -((2.0f * static_cast<float>(y) + 1.0f) / s - 1.0f));
}

Vec4 sample_bilinear(const CubeLevel& level, Vec3 d) {
  std::uint32_t face = 0;
  float u = 0, v = 0;
  face_point(d, face, u, v);
  const float n = static_cast<float>(level.size);
  // Texel centres lie at half-integers, hence the - 0.5. With n = 4, u = -1 gives tx = -0.5, so x
  // = -1 and wx = 0.5: an even blend across the edge. The indices passed to fetch thus run from -1
  // to n.
  const float tx = (u + 1.0f) * 0.5f * n - 0.5f;
  const float ty = (1.0f - v) * 0.5f * n - 0.5f;
  const float fx = std::floor(tx), fy = std::floor(ty);
  const float wx = tx - fx, wy = ty - fy;
  const int x = static_cast<int>(fx), y = static_cast<int>(fy);
  return fetch(level, face, x, y) * ((1 - wx) * (1 - wy)) + fetch(level, face, x + 1, y) * (wx * (1 - wy)) +
         fetch(level, face, x, y + 1) * ((1 - wx) * wy) + fetch(level, face, x + 1, y + 1) * (wx * wy);
}

Vec4 sample_trilinear(const CubeChain& chain, Vec3 d, float lod) {
  // The chain must hold at least one level, because size() - 1 wraps around for an empty one.
  const float top = static_cast<float>(chain.size() - 1);
  lod = std::clamp(lod, 0.0f, top);
  const float low = std::floor(lod);
  const float t = lod - low;
  const auto i = static_cast<std::size_t>(low);
  const Vec4 a = sample_bilinear(chain[i], d);
  // Besides saving a sample, this return keeps chain[i + 1] in range when lod is clamped to the
  // last level.
  if (t == 0.0f) return a;
  return a * (1 - t) + sample_bilinear(chain[i + 1], d) * t;
}

std::array<float, 2> integrate_brdf(float n_dot_v, float roughness) {
  constexpr std::uint32_t kSamples = 1024;
  // The normal is fixed at +Z and the view vector lies in the xz plane, so h.z and l.z are the
  // cosines with the normal. n_dot_v must be above 0, as it divides below.
  const Vec3 v{std::sqrt(1.0f - n_dot_v * n_dot_v), 0.0f, n_dot_v};
  const float a2 = roughness * roughness * roughness * roughness;
  const float k = roughness * roughness / 2.0f;
  float a = 0, b = 0;
  for (std::uint32_t i = 0; i < kSamples; ++i) {
    const Vec3 h = ggx_sample(hammersley(i, kSamples), a2);
    const float v_dot_h_raw = mathlib::dot(v, h);
    const Vec3 l = normalized(h * (2.0f * v_dot_h_raw) - v);
    const float n_dot_l = std::max(l.z, 0.0f);
    const float n_dot_h = std::max(h.z, 0.0f);
    const float v_dot_h = std::max(v_dot_h_raw, 0.0f);
    if (n_dot_l > 0) {
      const float g1v = n_dot_v / (n_dot_v * (1 - k) + k);
      const float g1l = n_dot_l / (n_dot_l * (1 - k) + k);
      // Importance sampling cancels the distribution term, leaving visibility times v_dot_h /
      // (n_dot_h * n_dot_v). At roughness 0 this is 1, so n_dot_v = 0.5 yields fc = 0.03125 and a
      // result of about (0.969, 0.031).
      const float g_vis = g1v * g1l * v_dot_h / (n_dot_h * n_dot_v);
      const float fc = std::pow(1.0f - v_dot_h, 5.0f);
      a += (1 - fc) * g_vis;
      b += fc * g_vis;
    }
  }
  // Samples below the horizon add nothing but still count in the divisor.
  return {a / kSamples, b / kSamples};
}

Vec4 downsample_texel(const CubeLevel& source, std::uint32_t face_size, std::uint32_t face, std::uint32_t x,
                      std::uint32_t y) {
  const float inv = 1.0f / static_cast<float>(face_size);
  const float cx = 2.0f * static_cast<float>(x) + 1.0f, cy = 2.0f * static_cast<float>(y) + 1.0f;
  // A destination texel reaches `inv` to either side of its centre, so the points sit three
  // quarters of the way out. When the source is twice as large, each point blends 0.75 of the
  // nearer source texel and 0.25 of the next one outwards along each axis, which reaches into
  // neighbouring faces at the edges.
  const std::array<std::array<float, 2>, 4> points = {{{(cx - 0.75f) * inv - 1, -(cy - 0.75f) * inv + 1},
                                                       {(cx + 0.75f) * inv - 1, -(cy - 0.75f) * inv + 1},
                                                       {(cx - 0.75f) * inv - 1, -(cy + 0.75f) * inv + 1},
                                                       {(cx + 0.75f) * inv - 1, -(cy + 0.75f) * inv + 1}}};
  std::array<float, 4> raw{};
  float total = 0;
  for (int i = 0; i < 4; ++i) {
    raw[i] = std::pow(points[i][0] * points[i][0] + points[i][1] * points[i][1] + 1.0f, 1.5f);
    total += raw[i];
  }
  Vec4 sum{};
  for (int i = 0; i < 4; ++i) {
    // The weights sum to 1, half shared in proportion to raw and half split evenly (4 * 0.125), so
    // a constant source keeps its value.
    const float w = raw[i] * (0.5f / total) + 0.125f;
    sum = sum + sample_bilinear(source, face_direction(face, points[i][0], points[i][1])) * w;
  }
  return sum;
}

Vec4 prefilter_texel(const CubeChain& source, const RoughnessParams& params, std::uint32_t face, std::uint32_t x,
                     std::uint32_t y) {
  const float s = params.face_size;
  const Vec3 n = normalized(face_direction(face, (2.0f * static_cast<float>(x) + 1.0f) / s - 1.0f,
                                           -((2.0f * static_cast<float>(y) + 1.0f) / s - 1.0f)));
  // The direct write returns the source's alpha, whereas the sampled path below ends with alpha 1.
  if (params.use_direct_write == 1) return sample_trilinear(source, n, 0.0f);
  // The helper axis switches near the poles, where +Z would be almost parallel to n and the cross
  // product would vanish.
  const Vec3 up = std::abs(n.z) < 0.999f ? Vec3{0, 0, 1} : Vec3{1, 0, 0};
  const Vec3 t = normalized(mathlib::cross(up, n));
  const Vec3 b = mathlib::cross(n, t);
  const float texel_solid_angle = 4.0f * kPi / (6.0f * params.source_size * params.source_size);
  const float r4 = params.roughness * params.roughness * params.roughness * params.roughness;
  // This bound can exceed the chain's last index: a source of 16 gives 4 while levels 16 to 2 end
  // at index 3. sample_trilinear clamps again.
  const float top = std::log2(params.source_size);
  Vec4 sum{};
  float weight = 0;
  for (std::uint32_t i = 0; i < params.sample_count; ++i) {
    const Vec3 hs = ggx_sample(hammersley(i, params.sample_count), r4);
    const Vec3 h = t * hs.x + b * hs.y + n * hs.z;
    const float n_dot_h = mathlib::dot(n, h);
    // The view direction is taken equal to n, so l is n mirrored about h.
    const Vec3 l = h * (2.0f * n_dot_h) - n;
    const float n_dot_l = std::clamp(mathlib::dot(n, l), 0.0f, 1.0f);
    if (n_dot_l <= 0) continue;
    const float dd = n_dot_h * n_dot_h * (r4 - 1.0f) + 1.0f;
    const float d = r4 / (kPi * dd * dd);
    const float pdf = d * n_dot_h / (4.0f * n_dot_h) + 0.0001f;
    const float sample_solid_angle = 1.0f / (static_cast<float>(params.sample_count) * pdf + 0.0001f);
    // Picks the level whose texels cover about the sample's solid angle: a sample as large as 16
    // texels of level 0 gives 0.5 * log2(16) = 2. Roughness 0 is handled apart because d can be
    // 0/0 when h coincides with n.
    const float lod =
        params.roughness == 0.0f ? 0.0f : std::clamp(0.5f * std::log2(sample_solid_angle / texel_solid_angle), 0.0f, top);
    sum = sum + sample_trilinear(source, l, lod) * n_dot_l;
    weight += n_dot_l;
  }
  // The lower bound avoids dividing by zero when no sample was accepted; the colour is then black.
  const float inv = 1.0f / std::max(weight, 0.0001f);
  return {sum.x * inv, sum.y * inv, sum.z * inv, 1.0f};
}

Vec4 blur_texel(const CubeLevel& source, const BlurParams& params, std::uint32_t face, std::uint32_t x,
                std::uint32_t y) {
  const float inv = 1.0f / static_cast<float>(params.face_size);
  const int r = params.kernel_radius;
  // sigma must not be 0 even for radius 0, since the centre weight would be exp(0/0).
  const float two_s2 = 2.0f * params.sigma * params.sigma;
  Vec4 sum{};
  float weight = 0;
  for (int dy = -r; dy <= r; ++dy) {
    for (int dx = -r; dx <= r; ++dx) {
      const float w = std::exp(-static_cast<float>(dx * dx + dy * dy) / two_s2);
      // The cast to int lets x + dx go negative, which places the point beyond the face edge for
      // sample_bilinear to resolve on the neighbour. If source and destination sizes match, the
      // points fall on texel centres.
      const float su = (static_cast<float>(static_cast<int>(x) + dx) * 2.0f + 1.0f) * inv - 1.0f;
      const float sv = -((static_cast<float>(static_cast<int>(y) + dy) * 2.0f + 1.0f) * inv - 1.0f);
      sum = sum + sample_bilinear(source, face_direction(face, su, sv)) * w;
      weight += w;
    }
  }
  // Dividing by the summed weights keeps a constant source unchanged, although the kernel is cut
  // off at radius r.
  return sum * (1.0f / weight);
}

CubeLevel downsample(const CubeLevel& source, std::uint32_t face_size) {
  return whole_level(face_size, [&](std::uint32_t f, std::uint32_t x, std::uint32_t y) {
    return downsample_texel(source, face_size, f, x, y);
  });
}

CubeLevel prefilter(const CubeChain& source, const RoughnessParams& params) {
  return whole_level(static_cast<std::uint32_t>(params.face_size), [&](std::uint32_t f, std::uint32_t x, std::uint32_t y) {
    return prefilter_texel(source, params, f, x, y);
  });
}

CubeLevel blur(const CubeLevel& source, const BlurParams& params) {
  return whole_level(params.face_size, [&](std::uint32_t f, std::uint32_t x, std::uint32_t y) {
    return blur_texel(source, params, f, x, y);
  });
}

CubeLevel environment_level(const Environment& environment) {
  CubeLevel level;
  level.size = environment.face_width;
  level.texels = environment.cube_texels;
  return level;
}

ProcessedEnvironment process_environment(const Environment& environment) {
  ProcessedEnvironment out;
  const CubeLevel cube = environment_level(environment);
  const IblSettings& s = environment.settings;
  // Without a positive sigma, `blurred` stays an empty level of size 0.
  if (s.blur_sigma > 0) out.blurred = blur(cube, blur_params(cube.size, s.blur_sigma));
  const std::uint32_t d = downsampled_face_size(cube.size);
  const std::uint32_t mips = ibl_mip_count(d);
  for (std::uint32_t i = 0; i < mips; ++i) {
    // Level 0 reads the environment's cube and each later level the one before it, so the order
    // matters. The new level is finished before push_back can move the vector's storage. A 512
    // face gives d = 256 and 8 levels, from 256 down to 2.
    out.downsampled.push_back(downsample(i == 0 ? cube : out.downsampled.back(), downsample_params(d, i).face_size));
  }
  const std::uint32_t m = prefiltered_mip_count(s);
  // Every prefiltered level reads the whole radiance chain, not the prefiltered level before it; d
  // tells it the size of the chain's level 0.
  for (std::uint32_t i = 0; i < m; ++i) out.prefiltered.push_back(prefilter(out.downsampled, roughness_params(i, m, s, d)));
  return out;
}

}  // namespace core::render::reference
