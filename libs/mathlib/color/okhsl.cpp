#include "mathlib/color/okhsl.hpp"

#include <algorithm>
#include <cmath>

// Okhsl gamut estimation in single precision: the cusp of the sRGB gamut for
// a hue (maximum saturation by a three-region polynomial refined by one
// Halley step), the intersection of a line of constant lightness with the
// gamut (one Halley step in the upper half), and a polynomial estimate of the
// mid-saturation pair. The soft minimums are guarded so that lightness 0 or
// 1 never divides by zero.
namespace mathlib::color {
namespace {

struct LinearRgb {
  float r, g, b;
};

LinearRgb oklab_to_linear_srgb(float lightness, float a, float b) {
  float l_ = lightness + 0.3963377774f * a + 0.2158037573f * b;
  float m_ = lightness - 0.1055613458f * a - 0.0638541728f * b;
  float s_ = lightness - 0.0894841775f * a - 1.2914855480f * b;
  float l = l_ * l_ * l_;
  float m = m_ * m_ * m_;
  float s = s_ * s_ * s_;
  return {
      4.0767416621f * l - 3.3077115913f * m + 0.2309699292f * s,
      -1.2684380046f * l + 2.6097574011f * m - 0.3413193965f * s,
      -0.0041960863f * l - 0.7034186147f * m + 1.7076147010f * s,
  };
}

// Saturation (chroma / lightness) at which the first of r, g, b leaves the
// gamut for the hue direction (a, b).
float compute_max_saturation(float a, float b) {
  float k0, k1, k2, k3, k4, wl, wm, ws;
  if (-1.88170328f * a - 0.80936493f * b > 1.0f) {  // red leaves first
    k0 = 1.19086277f; k1 = 1.76576728f; k2 = 0.59662641f; k3 = 0.75515197f; k4 = 0.56771245f;
    wl = 4.0767416621f; wm = -3.3077115913f; ws = 0.2309699292f;
  } else if (1.81444104f * a - 1.19445276f * b > 1.0f) {  // green
    k0 = 0.73956515f; k1 = -0.45954404f; k2 = 0.08285427f; k3 = 0.12541070f; k4 = 0.14503204f;
    wl = -1.2684380046f; wm = 2.6097574011f; ws = -0.3413193965f;
  } else {  // blue
    k0 = 1.35733652f; k1 = -0.00915799f; k2 = -1.15130210f; k3 = -0.50559606f; k4 = 0.00692167f;
    wl = -0.0041960863f; wm = -0.7034186147f; ws = 1.7076147010f;
  }
  float sat = k0 + k1 * a + k2 * b + k3 * a * a + k4 * a * b;

  float k_l = 0.3963377774f * a + 0.2158037573f * b;
  float k_m = -0.1055613458f * a - 0.0638541728f * b;
  float k_s = -0.0894841775f * a - 1.2914855480f * b;

  float l_ = 1.0f + sat * k_l;
  float m_ = 1.0f + sat * k_m;
  float s_ = 1.0f + sat * k_s;
  float l = l_ * l_ * l_;
  float m = m_ * m_ * m_;
  float s = s_ * s_ * s_;
  float l_ds = 3.0f * k_l * l_ * l_;
  float m_ds = 3.0f * k_m * m_ * m_;
  float s_ds = 3.0f * k_s * s_ * s_;
  float l_ds2 = 6.0f * k_l * k_l * l_;
  float m_ds2 = 6.0f * k_m * k_m * m_;
  float s_ds2 = 6.0f * k_s * k_s * s_;
  float f = wl * l + wm * m + ws * s;
  float f1 = wl * l_ds + wm * m_ds + ws * s_ds;
  float f2 = wl * l_ds2 + wm * m_ds2 + ws * s_ds2;
  return sat - f * f1 / (f1 * f1 - 0.5f * f * f2);
}

struct Cusp {
  float lightness, chroma;
};

Cusp find_cusp(float a, float b) {
  float s_cusp = compute_max_saturation(a, b);
  LinearRgb rgb = oklab_to_linear_srgb(1.0f, s_cusp * a, s_cusp * b);
  float l_cusp = std::cbrt(1.0f / std::max(std::max(rgb.r, rgb.g), rgb.b));
  return {l_cusp, l_cusp * s_cusp};
}

// Parameter t along the line from (l0, 0) towards (l1, c1) where it leaves
// the gamut.
float find_gamut_intersection(float a, float b, float l1, float c1, float l0, Cusp cusp) {
  if ((l1 - l0) * cusp.chroma - (cusp.lightness - l0) * c1 <= 0.0f) {
    // Lower half: the gamut border is the straight line to black.
    return cusp.chroma * l0 / (c1 * cusp.lightness + cusp.chroma * (l0 - l1));
  }
  // Upper half: intersect the triangle, then refine with one Halley step.
  float t = cusp.chroma * (l0 - 1.0f) / (c1 * (cusp.lightness - 1.0f) + cusp.chroma * (l0 - l1));

  float dl = l1 - l0;
  float dc = c1;
  float k_l = 0.3963377774f * a + 0.2158037573f * b;
  float k_m = -0.1055613458f * a - 0.0638541728f * b;
  float k_s = -0.0894841775f * a - 1.2914855480f * b;
  float l_dt = dl + dc * k_l;
  float m_dt = dl + dc * k_m;
  float s_dt = dl + dc * k_s;

  float lightness = l0 * (1.0f - t) + t * l1;
  float chroma = t * c1;
  float l_ = lightness + chroma * k_l;
  float m_ = lightness + chroma * k_m;
  float s_ = lightness + chroma * k_s;
  float l = l_ * l_ * l_;
  float m = m_ * m_ * m_;
  float s = s_ * s_ * s_;
  float ldt = 3.0f * l_dt * l_ * l_;
  float mdt = 3.0f * m_dt * m_ * m_;
  float sdt = 3.0f * s_dt * s_ * s_;
  float ldt2 = 6.0f * l_dt * l_dt * l_;
  float mdt2 = 6.0f * m_dt * m_dt * m_;
  float sdt2 = 6.0f * s_dt * s_dt * s_;

  // A channel whose step points the wrong way cannot be the one that leaves
  // the gamut; a large stand-in keeps it out of the minimum.
  constexpr float kExcluded = 1e6f;
  auto channel_step = [&](float wl, float wm, float ws) {
    float v = wl * l + wm * m + ws * s - 1.0f;
    float v1 = wl * ldt + wm * mdt + ws * sdt;
    float v2 = wl * ldt2 + wm * mdt2 + ws * sdt2;
    float u = v1 / (v1 * v1 - 0.5f * v * v2);
    return u >= 0.0f ? -v * u : kExcluded;
  };
  float t_r = channel_step(4.0767416621f, -3.3077115913f, 0.2309699292f);
  float t_g = channel_step(-1.2684380046f, 2.6097574011f, -0.3413193965f);
  float t_b = channel_step(-0.0041960863f, -0.7034186147f, 1.7076147010f);
  return t + std::min(t_r, std::min(t_g, t_b));
}

struct SaturationPair {
  float s, t;
};

// Smooth estimate of the cusp's (S, T) = (C / L, C / (1 - L)), kept below the
// true cusp values.
SaturationPair get_st_mid(float a, float b) {
  float s = 0.11516993f +
            1.0f / (7.44778970f + 4.15901240f * b +
                    a * (-2.19557347f + 1.75198401f * b +
                         a * (-2.13704948f - 10.02301043f * b +
                              a * (-4.24894561f + 5.38770819f * b + 4.69891013f * a))));
  float t = 0.11239642f +
            1.0f / (1.61320320f - 0.68124379f * b +
                    a * (0.40370612f + 0.90148123f * b +
                         a * (-0.27087943f + 0.61223990f * b +
                              a * (0.00299215f - 0.45399568f * b - 0.14661872f * a))));
  return {s, t};
}

constexpr float kMinChroma = 1e-7f;

}  // namespace

ChromaLimits okhsl_chroma_limits(float lightness, float a, float b) {
  Cusp cusp = find_cusp(a, b);
  float c_max = find_gamut_intersection(a, b, lightness, 1.0f, lightness, cusp);
  float s_cusp = cusp.chroma / cusp.lightness;
  float t_cusp = cusp.chroma / (1.0f - cusp.lightness);

  // Compensates for the curved part of the gamut's shape.
  float k = c_max / std::max(std::min(lightness * s_cusp, (1.0f - lightness) * t_cusp), kMinChroma);

  SaturationPair mid = get_st_mid(a, b);
  float ca = std::max(lightness * mid.s, kMinChroma);
  float cb = std::max((1.0f - lightness) * mid.t, kMinChroma);
  float c_mid =
      0.9f * k * std::sqrt(std::sqrt(1.0f / (1.0f / (ca * ca * ca * ca) + 1.0f / (cb * cb * cb * cb))));

  // The shape for c0 does not depend on the hue: fixed, average (S, T).
  ca = std::max(lightness * 0.4f, kMinChroma);
  cb = std::max((1.0f - lightness) * 0.8f, kMinChroma);
  float c0 = std::sqrt(1.0f / (1.0f / (ca * ca) + 1.0f / (cb * cb)));
  return {c0, c_mid, c_max};
}

float okhsl_toe(float lightness) {
  constexpr float k1 = 0.206f;
  constexpr float k3 = 1.1708738f;  // (1 + k1) / (1 + k2), k2 = 0.03
  float x = k3 * lightness - k1;
  return (std::sqrt(x * x + 0.14050485f * lightness) + x) * 0.5f;
}

float okhsl_toe_inverse(float l) {
  return (l * l + 0.206f * l) / ((l + 0.03f) * 1.1708738f);
}

}  // namespace mathlib::color
