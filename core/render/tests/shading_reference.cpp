/*
 * Works out in plain float arithmetic what the GPU programs should produce, so that tests can
 * compare pixel by pixel. A surface point enters through shade_surface, which finds the view
 * direction from the frame's camera and picks a flat, simple or image-based branch; the panel
 * behind it comes from background_color. The functions keep no state: matrices and settings arrive
 * in FrameData or ShadingContext, which must hold the same frame the GPU draws with. Depth is
 * reversed throughout, 1 at the near plane and 0 at the far plane.
 */
#include "shading_reference.hpp"

#include <algorithm>
#include <cmath>

namespace core::render::reference {
namespace {

constexpr float kPi = 3.14159265359f;

Mat4 mat(const std::array<float, 16>& m) { return Mat4::from_cols_array(m.data()); }
Vec3 vec3(const std::array<float, 3>& a) { return {a[0], a[1], a[2]}; }
// Zero counts as positive, which the octahedral fold relies on: (0, 0, -1) must go to the corner
// (1, 1), whereas a sign of 0 would put it at the centre, where +Z lives.
float sign_not_zero(float v) { return v >= 0 ? 1.0f : -1.0f; }
Vec3 max0(Vec3 v) { return {std::max(v.x, 0.0f), std::max(v.y, 0.0f), std::max(v.z, 0.0f)}; }
Vec3 one_minus(Vec3 v) { return {1 - v.x, 1 - v.y, 1 - v.z}; }

}  // namespace

// The vector must not be zero, since the length is divided by unchecked.
Vec3 normalized(Vec3 v) { return v / std::sqrt(mathlib::dot(v, v)); }
Vec3 mix(Vec3 a, Vec3 b, float t) { return a * (1 - t) + b * t; }

Vec2 encode_octahedral_normal(Vec3 n) {
  const Vec3 p = n / (std::abs(n.x) + std::abs(n.y) + std::abs(n.z));
  Vec2 e{p.x, p.y};
  // The lower half is folded outwards over the diagonals of the square, so both hemispheres share
  // it without overlap. +Z encodes to (0.5, 0.5) and -Z to (1, 1).
  if (p.z < 0) e = {(1 - std::abs(p.y)) * sign_not_zero(p.x), (1 - std::abs(p.x)) * sign_not_zero(p.y)};
  return {e.x * 0.5f + 0.5f, e.y * 0.5f + 0.5f};
}

Vec3 decode_octahedral_normal(Vec2 e) {
  const Vec2 f{e.x * 2 - 1, e.y * 2 - 1};
  Vec3 n{f.x, f.y, 1 - std::abs(f.x) - std::abs(f.y)};
  if (n.z < 0) {
    // Both old values are saved because the new y needs x as it was before the fold.
    const float x = n.x, y = n.y;
    n.x = (1 - std::abs(y)) * sign_not_zero(f.x);
    n.y = (1 - std::abs(x)) * sign_not_zero(f.y);
  }
  return normalized(n);
}

// Applies the view matrix itself rather than its inverse transpose; for directions the two agree
// while the view only rotates and translates.
Vec3 world_to_view_normal(const FrameData& f, Vec3 n) { return normalized(mathlib::transform_vector(mat(f.view), n)); }
Vec3 view_to_world_normal(const FrameData& f, Vec3 n) {
  return normalized(mathlib::transform_vector(mat(f.inv_view), n));
}

Vec3 clip_to_world_position(const FrameData& f, Vec4 c) {
  const Vec4 p = mat(f.inv_view_proj) * c;
  return Vec3{p.x, p.y, p.z} / p.w;
}

Vec3 reconstruct_world_position(const FrameData& f, Vec2 pixel, float depth, Vec2 size) {
  // Pixel y grows downwards and clip y upwards, hence the flip. On an 8 x 8 panel the centre (0.5,
  // 0.5) becomes (-0.875, 0.875).
  return clip_to_world_position(f, {pixel.x / size.x * 2 - 1, 1 - pixel.y / size.y * 2, depth, 1});
}

// Gives near at d = 1 and far at d = 0. With near 0.5 and far 10, d = 0.5 is only about 0.95 away,
// as most of the depth range lies close to the camera.
float linearize_depth(const FrameData& f, float d) { return f.near * f.far / (f.near + d * (f.far - f.near)); }

Vec3 normal_from_tangent_sample(Vec3 n, Vec4 t, Vec3 s) {
  const Vec3 nn = normalized(n);
  const Vec3 tt = normalized({t.x, t.y, t.z});
  // The tangent is not made perpendicular to the normal first, so a skewed pair gives a bitangent
  // shorter than 1 and the final normalisation has to absorb it. t.w carries the handedness.
  const Vec3 bb = mathlib::cross(nn, tt) * t.w;
  const Vec3 m{s.x * 2 - 1, -(s.y * 2 - 1), s.z * 2 - 1};
  return normalized(tt * m.x + bb * m.y + nn * m.z);
}

Vec3 fresnel_schlick(float cos_theta, Vec3 f0) {
  return f0 + one_minus(f0) * std::pow(std::clamp(1 - cos_theta, 0.0f, 1.0f), 5.0f);
}

Vec3 fresnel_schlick_roughness(float cos_theta, Vec3 f0, float roughness) {
  // The grazing colour is capped by smoothness instead of rising to white: f0 0.04 at roughness
  // 0.8 climbs only to 0.2.
  const Vec3 top{std::max(1 - roughness, f0.x), std::max(1 - roughness, f0.y), std::max(1 - roughness, f0.z)};
  return f0 + (top - f0) * std::pow(std::clamp(1 - cos_theta, 0.0f, 1.0f), 5.0f);
}

float distribution_ggx(float n_dot_h, float roughness) {
  const float a = roughness * roughness;
  const float a2 = a * a;
  // At roughness 0 and n_dot_h 1 this is 0 and the result 0 / 0, which is why shade_simple raises
  // roughness to at least 0.04.
  const float d = n_dot_h * n_dot_h * (a2 - 1) + 1;
  return a2 / (kPi * d * d);
}

float geometry_smith(float n_dot_v, float n_dot_l, float roughness) {
  const float k = (roughness + 1) * (roughness + 1) / 8;
  auto g = [k](float x) { return x / (x * (1 - k) + k); };
  return g(n_dot_v) * g(n_dot_l);
}

Vec3 cook_torrance_brdf(Vec3 n, Vec3 v, Vec3 l, Vec3 base, float metalness, float roughness) {
  const Vec3 h = normalized(v + l);
  // The floors keep the division by 4 * n_dot_v * n_dot_l finite. A light behind the surface still
  // gets a value here; the caller's own cosine removes it.
  const float n_dot_v = std::max(mathlib::dot(n, v), 0.001f);
  const float n_dot_l = std::max(mathlib::dot(n, l), 0.001f);
  const float n_dot_h = std::max(mathlib::dot(n, h), 0.0f);
  const float v_dot_h = std::max(mathlib::dot(v, h), 0.0f);
  const Vec3 f = fresnel_schlick(v_dot_h, mix({0.04f, 0.04f, 0.04f}, base, metalness));
  const Vec3 specular =
      f * (distribution_ggx(n_dot_h, roughness) * geometry_smith(n_dot_v, n_dot_l, roughness) / (4 * n_dot_v * n_dot_l));
  const Vec3 kd = one_minus(f) * (1 - metalness);
  return kd * base / kPi + specular;
}

Vec3 shade_simple(const ShadingContext& c, Vec3 n, Vec3 v, Vec3 base) {
  const ViewportSettings& s = c.frame.viewport;
  // Roughness comes from the viewport settings and metalness is fixed at 0, so the material values
  // given to shade_surface have no effect in this mode.
  const float r = std::max(s.roughness, 0.04f);
  const Vec3 l = s.light_anchor == 0 ? normalized(v + view_to_world_normal(c.frame, {0, 1, 0}) * 0.25f)
                                     : normalized({0.5f, 0.9f, 0.5f});
  const float cos = mathlib::dot(n, l);
  const float n_dot_l = std::max(cos, 0.0f);
  // Lets light wrap past the terminator: a cosine of 0 gives 0.167 and the fade ends at -0.2.
  const float softened = std::clamp((cos + 0.2f) / 1.2f, 0.0f, 1.0f);
  const Vec3 brdf = cook_torrance_brdf(n, v, l, base, 0, r);
  const Vec3 h = normalized(v + l);
  const Vec3 f = fresnel_schlick(std::max(mathlib::dot(v, h), 0.0f), {0.04f, 0.04f, 0.04f});
  const Vec3 diffuse = one_minus(f) * base / kPi;
  // The BRDF already holds this same diffuse term times n_dot_l, so adding the difference leaves
  // diffuse weighted by the softened cosine and specular by the true one.
  const Vec3 direct = (brdf * n_dot_l + diffuse * (softened - n_dot_l)) * (s.light_intensity * s.specular);
  return base * s.ambient_intensity + direct;
}

Vec3 sample_irradiance(const IrradianceCoefficients& sh, Vec3 n) {
  // Nine RGB triples are packed end to end, so indices 0 to 26 are read.
  auto l = [&](int i) { return Vec3{sh[3 * i], sh[3 * i + 1], sh[3 * i + 2]}; };
  const float x = n.x, y = n.y, z = n.z;
  const Vec3 e = l(0) * (3.141593f * 0.282095f) +
                 (l(1) * (0.488603f * y) + l(2) * (0.488603f * z) + l(3) * (0.488603f * x)) * 2.094395f +
                 (l(4) * (1.092548f * x * y) + l(5) * (1.092548f * y * z) + l(6) * (0.315392f * (3 * z * z - 1)) +
                  l(7) * (1.092548f * x * z) + l(8) * (0.546274f * (x * x - y * y))) *
                     0.785398f;
  // A nine-term fit can dip below zero opposite a bright region.
  return max0(e);
}

Vec3 sample_prefiltered(const ShadingContext& c, float lod) {
  lod = std::clamp(lod, 0.0f, 7.0f);
  const int low = static_cast<int>(std::floor(lod));
  // At lod 7 both indices are 7, so nothing past the last level is read. Roughness 0.35 gives lod
  // 2.45: levels 2 and 3, mixed at 0.45.
  const int high = std::min(low + 1, 7);
  return mix(c.prefiltered[low], c.prefiltered[high], lod - static_cast<float>(low));
}

Vec2 sample_brdf_lut(const ShadingContext& c, float n_dot_v, float roughness) {
  const float u = std::clamp(n_dot_v, 0.001f, 1.0f), v = std::clamp(roughness, 0.001f, 1.0f);
  const int n = static_cast<int>(c.lut_size);
  // The half-texel shift puts texel centres on whole numbers. Near u = 0 the left index is -1,
  // which the clamp in at() turns back into column 0.
  const float tx = u * n - 0.5f, ty = v * n - 0.5f;
  const int x0 = static_cast<int>(std::floor(tx)), y0 = static_cast<int>(std::floor(ty));
  const float wx = tx - x0, wy = ty - y0;
  auto at = [&](int x, int y) {
    const Vec4 t = c.lut[std::clamp(y, 0, n - 1) * n + std::clamp(x, 0, n - 1)];
    return Vec2{t.x, t.y};
  };
  return at(x0, y0) * ((1 - wx) * (1 - wy)) + at(x0 + 1, y0) * (wx * (1 - wy)) + at(x0, y0 + 1) * ((1 - wx) * wy) +
         at(x0 + 1, y0 + 1) * (wx * wy);
}

Vec3 calculate_ibl(const ShadingContext& c, Vec3 n, Vec3 v, Vec3 base, float metalness, float roughness, float ao) {
  const float n_dot_v = std::max(mathlib::dot(n, v), 0.001f);
  const Vec3 f0 = mix({0.04f, 0.04f, 0.04f}, base, metalness);
  const Vec3 f = fresnel_schlick_roughness(n_dot_v, f0, roughness);
  const Vec3 kd = one_minus(f) * (1 - metalness);
  const Vec3 diffuse = sample_irradiance(c.sh, n) * base;
  const Vec3 prefiltered = sample_prefiltered(c, roughness * 7);
  const Vec2 sb = sample_brdf_lut(c, n_dot_v, roughness);
  const Vec3 specular = prefiltered * (f * sb.x + Vec3{sb.y, sb.y, sb.y});
  return (kd * diffuse + specular) * (ao * c.frame.viewport.environment_intensity);
}

Vec3 aces_fitted(Vec3 c) {
  auto f = [](float x) { return std::clamp(x * (2.51f * x + 0.03f) / (x * (2.43f * x + 0.59f) + 0.14f), 0.0f, 1.0f); };
  return {f(c.x), f(c.y), f(c.z)};
}

Vec3 linear_to_srgb(Vec3 c) {
  auto f = [](float x) { return x < 0.0031308f ? 12.92f * x : 1.055f * std::pow(std::max(x, 0.0f), 1 / 2.4f) - 0.055f; };
  return {f(c.x), f(c.y), f(c.z)};
}

Vec3 shade_surface(const ShadingContext& c, Vec3 n, Vec3 p, Vec3 base, float metalness, float roughness, float ao) {
  const std::uint32_t mode = c.frame.viewport.shading_mode;
  const Vec3 v = normalized(vec3(c.frame.camera_position) - p);
  const Vec3 nn = normalized(n);
  const float r = std::max(roughness, 0.04f);
  // Mode 0 skips lighting and tone mapping, and any mode other than 0 or 1 is image-based. That
  // result stays linear; only background_color applies the sRGB curve.
  if (mode == 0) return base;
  if (mode == 1) return shade_simple(c, nn, v, base);
  return aces_fitted(calculate_ibl(c, nn, v, base, metalness, r, ao));
}

Vec4 shade_surface_premultiplied(const ShadingContext& c, Vec3 n, Vec3 p, Vec3 base, float metalness,
                                 float roughness, float ao, float alpha) {
  const Vec3 s = shade_surface(c, n, p, base, metalness, roughness, ao) * alpha;
  return {s.x, s.y, s.z, alpha};
}

Vec3 sample_environment_bicubic(const CubeLevel& environment, Vec3 d) {
  const float s = static_cast<float>(environment.size);
  d = normalized(d);
  const float ax = std::abs(d.x), ay = std::abs(d.y), az = std::abs(d.z);
  std::uint32_t face = 0;
  Vec2 uv;
  if (ax >= ay && ax >= az) {
    face = d.x > 0 ? 0 : 1;
    uv = Vec2{d.x > 0 ? -d.z : d.z, d.y} * (1 / ax);
  } else if (ay >= az) {
    face = d.y > 0 ? 2 : 3;
    uv = Vec2{d.x, d.y > 0 ? -d.z : d.z} * (1 / ay);
  } else {
    face = d.z > 0 ? 4 : 5;
    uv = Vec2{d.z > 0 ? d.x : -d.x, d.y} * (1 / az);
  }
  auto weights = [](float t) {
    // The four weights sum to 1: at t = 0 they are 1/6, 4/6, 1/6 and 0.
    return std::array<float, 4>{(1 - t) * (1 - t) * (1 - t) / 6, (3 * t * t * t - 6 * t * t + 4) / 6,
                                (-3 * t * t * t + 3 * t * t + 3 * t + 1) / 6, t * t * t / 6};
  };
  const float tu = (uv.x + 1) / 2 * s - 0.5f, tv = (uv.y + 1) / 2 * s - 0.5f;
  const float bu = std::floor(tu), bv = std::floor(tv);
  const auto wu = weights(tu - bu), wv = weights(tv - bv);
  Vec3 sum{};
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) {
      // Taps sit on texel centres and may pass the face's edge: for size 4, bu = -1 and i = 0 give
      // cu = -1.75. Going back through a direction lets such a tap land on the neighbouring face.
      const float cu = (bu + static_cast<float>(i) - 1 + 0.5f) * 2 / s - 1;
      const float cv = (bv + static_cast<float>(j) - 1 + 0.5f) * 2 / s - 1;
      sum = sum + sample_bilinear(environment, face_direction(face, cu, cv)).xyz() * (wu[i] * wv[j]);
    }
  return sum;
}

Vec3 background_color(const ShadingContext& c, Vec3 view_dir) {
  const ViewportSettings& s = c.frame.viewport;
  if (s.background_mode == 2) {
    return linear_to_srgb(aces_fitted(sample_environment_bicubic(c.environment, view_dir) * s.environment_intensity));
  }
  if (s.background_mode == 1) return vec3(s.background_color);
  return vec3(s.theme_background_color);
}

Vec4 premul_overlay(Vec4 base, Vec4 over) {
  // The overlay's colour already includes its alpha, so only the base is scaled: base 0.1 under
  // 0.2 with alpha 0.6 gives 0.24.
  return {base.x * (1 - over.w) + over.x, base.y * (1 - over.w) + over.y, base.z * (1 - over.w) + over.z,
          std::clamp(base.w * (1 - over.w) + over.w, 0.0f, 1.0f)};
}

Vec3 normalize_opaque(Vec4 c) { return c.w > 0 ? Vec3{c.x / c.w, c.y / c.w, c.z / c.w} : Vec3{}; }

Vec4 unpack_color(std::uint32_t c) {
  return {static_cast<float>(c & 0xFF) / 255, static_cast<float>((c >> 8) & 0xFF) / 255,
          static_cast<float>((c >> 16) & 0xFF) / 255, static_cast<float>(c >> 24) / 255};
}

}  // namespace core::render::reference
