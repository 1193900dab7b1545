// The colour-chart fragment stages; each chart_*.frag defines one CHART_*
// macro (and VERTICAL for vertical bars) before including this file.
#include "interface_common.glsl"

layout(location = 0) flat in uint v_shape;
layout(location = 1) in vec2 v_uv;
layout(location = 0) out vec4 out_color;

const float PI = 3.14159265358979;

vec3 hsv_to_rgb(float h, float s, float v) {
  vec3 k = clamp(abs(fract(h + vec3(1.0, 2.0 / 3.0, 1.0 / 3.0)) * 6.0 - 3.0) - 1.0, 0.0, 1.0);
  return v * mix(vec3(1.0), k, s);
}

// ---- Okhsl (Oklab-based HSL) to linear RGB, without a transfer function.

vec3 oklab_to_linear(vec3 lab) {
  float l_ = lab.x + 0.3963377774 * lab.y + 0.2158037573 * lab.z;
  float m_ = lab.x - 0.1055613458 * lab.y - 0.0638541728 * lab.z;
  float s_ = lab.x - 0.0894841775 * lab.y - 1.2914855480 * lab.z;
  float l = l_ * l_ * l_;
  float m = m_ * m_ * m_;
  float s = s_ * s_ * s_;
  return vec3(4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
              -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
              -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s);
}

float compute_max_saturation(float a, float b) {
  float k0, k1, k2, k3, k4, wl, wm, ws;
  if (-1.88170328 * a - 0.80936493 * b > 1.0) {
    k0 = 1.19086277; k1 = 1.76576728; k2 = 0.59662641; k3 = 0.75515197; k4 = 0.56771245;
    wl = 4.0767416621; wm = -3.3077115913; ws = 0.2309699292;
  } else if (1.81444104 * a - 1.19445276 * b > 1.0) {
    k0 = 0.73956515; k1 = -0.45954404; k2 = 0.08285427; k3 = 0.12541070; k4 = 0.14503204;
    wl = -1.2684380046; wm = 2.6097574011; ws = -0.3413193965;
  } else {
    k0 = 1.35733652; k1 = -0.00915799; k2 = -1.15130210; k3 = -0.50559606; k4 = 0.00692167;
    wl = -0.0041960863; wm = -0.7034186147; ws = 1.7076147010;
  }
  float S = k0 + k1 * a + k2 * b + k3 * a * a + k4 * a * b;
  float k_l = 0.3963377774 * a + 0.2158037573 * b;
  float k_m = -0.1055613458 * a - 0.0638541728 * b;
  float k_s = -0.0894841775 * a - 1.2914855480 * b;
  float l_ = 1.0 + S * k_l;
  float m_ = 1.0 + S * k_m;
  float s_ = 1.0 + S * k_s;
  float l = l_ * l_ * l_;
  float m = m_ * m_ * m_;
  float s = s_ * s_ * s_;
  float l_dS = 3.0 * k_l * l_ * l_;
  float m_dS = 3.0 * k_m * m_ * m_;
  float s_dS = 3.0 * k_s * s_ * s_;
  float l_dS2 = 6.0 * k_l * k_l * l_;
  float m_dS2 = 6.0 * k_m * k_m * m_;
  float s_dS2 = 6.0 * k_s * k_s * s_;
  float f = wl * l + wm * m + ws * s;
  float f1 = wl * l_dS + wm * m_dS + ws * s_dS;
  float f2 = wl * l_dS2 + wm * m_dS2 + ws * s_dS2;
  return S - f * f1 / (f1 * f1 - 0.5 * f * f2);
}

vec2 find_cusp(float a, float b) {
  float S_cusp = compute_max_saturation(a, b);
  vec3 rgb = oklab_to_linear(vec3(1.0, S_cusp * a, S_cusp * b));
  float L_cusp = pow(1.0 / max(max(rgb.r, rgb.g), rgb.b), 1.0 / 3.0);
  return vec2(L_cusp, L_cusp * S_cusp);
}

float find_gamut_intersection(float a, float b, float L1, float C1, float L0, vec2 cusp) {
  float t;
  if (((L1 - L0) * cusp.y - (cusp.x - L0) * C1) <= 0.0) {
    t = cusp.y * L0 / (C1 * cusp.x + cusp.y * (L0 - L1));
  } else {
    t = cusp.y * (L0 - 1.0) / (C1 * (cusp.x - 1.0) + cusp.y * (L0 - L1));
    float dL = L1 - L0;
    float dC = C1;
    float k_l = 0.3963377774 * a + 0.2158037573 * b;
    float k_m = -0.1055613458 * a - 0.0638541728 * b;
    float k_s = -0.0894841775 * a - 1.2914855480 * b;
    float l_dt = dL + dC * k_l;
    float m_dt = dL + dC * k_m;
    float s_dt = dL + dC * k_s;
    float L = L0 * (1.0 - t) + t * L1;
    float C = t * C1;
    float l_ = L + C * k_l;
    float m_ = L + C * k_m;
    float s_ = L + C * k_s;
    float l = l_ * l_ * l_;
    float m = m_ * m_ * m_;
    float s = s_ * s_ * s_;
    float ldt = 3.0 * l_dt * l_ * l_;
    float mdt = 3.0 * m_dt * m_ * m_;
    float sdt = 3.0 * s_dt * s_ * s_;
    float ldt2 = 6.0 * l_dt * l_dt * l_;
    float mdt2 = 6.0 * m_dt * m_dt * m_;
    float sdt2 = 6.0 * s_dt * s_dt * s_;
    float r = 4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s - 1.0;
    float r1 = 4.0767416621 * ldt - 3.3077115913 * mdt + 0.2309699292 * sdt;
    float r2 = 4.0767416621 * ldt2 - 3.3077115913 * mdt2 + 0.2309699292 * sdt2;
    float u_r = r1 / (r1 * r1 - 0.5 * r * r2);
    float t_r = u_r >= 0.0 ? -r * u_r : 1e30;
    float g = -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s - 1.0;
    float g1 = -1.2684380046 * ldt + 2.6097574011 * mdt - 0.3413193965 * sdt;
    float g2 = -1.2684380046 * ldt2 + 2.6097574011 * mdt2 - 0.3413193965 * sdt2;
    float u_g = g1 / (g1 * g1 - 0.5 * g * g2);
    float t_g = u_g >= 0.0 ? -g * u_g : 1e30;
    float bb = -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s - 1.0;
    float b1 = -0.0041960863 * ldt - 0.7034186147 * mdt + 1.7076147010 * sdt;
    float b2 = -0.0041960863 * ldt2 - 0.7034186147 * mdt2 + 1.7076147010 * sdt2;
    float u_b = b1 / (b1 * b1 - 0.5 * bb * b2);
    float t_b = u_b >= 0.0 ? -bb * u_b : 1e30;
    t += min(t_r, min(t_g, t_b));
  }
  return t;
}

float toe_inv(float x) {
  const float k1 = 0.206;
  const float k2 = 0.03;
  const float k3 = (1.0 + k1) / (1.0 + k2);
  return (x * x + k1 * x) / (k3 * (x + k2));
}

vec2 to_ST(vec2 cusp) { return vec2(cusp.y / cusp.x, cusp.y / (1.0 - cusp.x)); }

vec2 get_ST_mid(float a_, float b_) {
  float S = 0.11516993 + 1.0 / (7.44778970 + 4.15901240 * b_ +
            a_ * (-2.19557347 + 1.75198401 * b_ +
            a_ * (-2.13704948 - 10.02301043 * b_ +
            a_ * (-4.24894561 + 5.38770819 * b_ + 4.69891013 * a_))));
  float T = 0.11239642 + 1.0 / (1.61320320 - 0.68124379 * b_ +
            a_ * (0.40370612 + 0.90148123 * b_ +
            a_ * (-0.27087943 + 0.61223990 * b_ +
            a_ * (0.00299215 - 0.45399568 * b_ - 0.14661872 * a_))));
  return vec2(S, T);
}

vec3 okhsl_to_rgb(float h, float s, float l) {
  h = fract(h);
  s = clamp(s, 0.0, 1.0);
  l = clamp(l, 0.0, 1.0);
  if (l <= 0.0) return vec3(0.0);
  if (l >= 1.0) return vec3(1.0);
  float a_ = cos(2.0 * PI * h);
  float b_ = sin(2.0 * PI * h);
  float L = toe_inv(l);
  vec2 cusp = find_cusp(a_, b_);
  float C_max = find_gamut_intersection(a_, b_, L, 1.0, L, cusp);
  vec2 ST_max = to_ST(cusp);
  float k = C_max / min(L * ST_max.x, (1.0 - L) * ST_max.y);
  vec2 ST_mid = get_ST_mid(a_, b_);
  float C_a = L * ST_mid.x;
  float C_b = (1.0 - L) * ST_mid.y;
  float C_mid = 0.9 * k * sqrt(sqrt(1.0 / (1.0 / (C_a * C_a * C_a * C_a) + 1.0 / (C_b * C_b * C_b * C_b))));
  C_a = L * 0.4;
  C_b = (1.0 - L) * 0.8;
  float C_0 = sqrt(1.0 / (1.0 / (C_a * C_a) + 1.0 / (C_b * C_b)));
  const float mid = 0.8;
  const float mid_inv = 1.25;
  float C;
  if (s < mid) {
    float t = mid_inv * s;
    float k_1 = mid * C_0;
    float k_2 = 1.0 - k_1 / C_mid;
    C = t * k_1 / (1.0 - k_2 * t);
  } else {
    float t = (s - mid) / (1.0 - mid);
    float k_0 = C_mid;
    float k_1 = (1.0 - mid) * C_mid * C_mid * mid_inv * mid_inv / C_0;
    float k_2 = 1.0 - k_1 / (C_max - C_mid);
    C = k_0 + t * k_1 / (1.0 - k_2 * t);
  }
  return clamp(oklab_to_linear(vec3(L, C * a_, C * b_)), 0.0, 1.0);
}

// ---- common steps

vec4 rgba(uint packed) { return unpackUnorm4x8(packed); }

// The chart's current colour with its alpha divided out (black for alpha 0).
vec3 current_rgb(Shape s) {
  vec4 c = rgba(s.color_primary);
  return c.a > 0.0 ? c.rgb / c.a : vec3(0.0);
}

float box_distance(Shape s, vec2 uv) {
  vec2 size = vec2(unpack_signed(s.geom_y));
  return rounded_box_distance((uv - 0.5) * size, size / 2.0, float(byte_of(s.style_geom, 0u)));
}

float coverage_from(float d) { return clamp((d - 0.5) / -1.0, 0.0, 1.0); }

vec3 chart_border(Shape s, vec3 fill, float d) {
  float b = float(byte_of(s.style_geom, 3u));
  return mix(fill, vec3(0.1), smoothstep(-b - 0.5, -b + 0.5, d));
}

// Outline over the fill, premultiplied by opacity x coverage.
vec4 finish(Shape s, vec3 fill, float d, float a) {
  float w = float(byte_of(s.style_geom, 1u));
  float opacity = float(byte_of(s.opacity, 0u)) / 255.0;
  vec3 color = fill;
  if (w >= 0.5) {
    float grey = float(byte_of(s.style_geom, 2u)) / 255.0;
    color = mix(fill, vec3(grey), smoothstep(-w - 0.5, -w + 0.5, d));
  }
  float alpha = opacity * a;
  return vec4(color * alpha, alpha);
}

// Disc outline in uv units.
vec4 finish_disc(Shape s, vec3 fill, float radius, float a) {
  vec2 size = vec2(unpack_signed(s.geom_y));
  float half_min = min(size.x, size.y) / 2.0;
  float w = float(byte_of(s.style_geom, 1u));
  float opacity = float(byte_of(s.opacity, 0u)) / 255.0;
  vec3 color = fill;
  if (w >= 0.5) {
    float wu = w / half_min;
    float feather = 1.0 / half_min;
    float grey = float(byte_of(s.style_geom, 2u)) / 255.0;
    color = mix(fill, vec3(grey), smoothstep(-wu - feather, -wu + feather, radius - 1.0));
  }
  float alpha = opacity * a;
  return vec4(color * alpha, alpha);
}

#ifdef VERTICAL
float bar_t(vec2 uv) { return 1.0 - uv.y; }
#else
float bar_t(vec2 uv) { return uv.x; }
#endif

void main() {
  Shape s = shapes[v_shape];
  vec2 uv = v_uv;
  vec4 hsvl = rgba(s.color_secondary);  // current h, s, v and HSL lightness
#if defined(CHART_HSV_DISC) || defined(CHART_HSL_DISC) || defined(CHART_HUE_RING)
  vec2 c = 2.0 * uv - 1.0;
  float radius = length(c);
#if defined(CHART_HSL_DISC)
  float hue = atan(uv.y - 0.5, uv.x - 0.5) / (2.0 * PI);
  if (hue < 0.0) hue += 1.0;
#else
  float hue = (atan(c.y, c.x) + PI) / (2.0 * PI);
#endif
#if defined(CHART_HUE_RING)
  float d = max(radius - 1.0, 0.85 - radius) / fwidth(radius);
  float a = coverage_from(d);
  if (a < 0.001) discard;
  vec3 fill = chart_border(s, hsv_to_rgb(hue, 1.0, 1.0), d);
  out_color = finish(s, fill, d, a);
#else
  if (radius > 1.0) discard;
#if defined(CHART_HSV_DISC)
  vec3 fill = hsv_to_rgb(hue, radius, hsvl.b);
#else
  vec3 fill = okhsl_to_rgb(hue, radius, hsvl.a);
#endif
  out_color = finish_disc(s, fill, radius, 1.0 - smoothstep(0.98, 1.0, radius));
#endif
#else
  float d = box_distance(s, uv);
  float a = coverage_from(d);
#if defined(CHART_HSV_SQUARE)
  vec3 fill = chart_border(s, hsv_to_rgb(uv.x, 1.0 - uv.y, hsvl.b), d);
#elif defined(CHART_HSL_SQUARE)
  vec3 fill = chart_border(s, okhsl_to_rgb(uv.x, 1.0 - uv.y, hsvl.a), d);
#elif defined(CHART_SV_SQUARE)
  vec3 fill = chart_border(s, hsv_to_rgb(hsvl.r, uv.x, 1.0 - uv.y), d);
#elif defined(CHART_SL_SQUARE)
  vec3 fill = chart_border(s, okhsl_to_rgb(hsvl.r, uv.x, 1.0 - uv.y), d);
#elif defined(CHART_HUE_BAR)
#ifdef VERTICAL
  vec3 fill = hsv_to_rgb(uv.y, 1.0, 1.0);
#else
  vec3 fill = hsv_to_rgb(uv.x, 1.0, 1.0);
#endif
#elif defined(CHART_SATURATION_BAR)
  vec3 fill = hsv_to_rgb(hsvl.r, bar_t(uv), hsvl.b);
#elif defined(CHART_VALUE_BAR)
  vec3 fill = hsv_to_rgb(hsvl.r, hsvl.g, bar_t(uv));
#elif defined(CHART_LIGHTNESS_BAR)
  vec3 fill = okhsl_to_rgb(hsvl.r, hsvl.g, bar_t(uv));
#elif defined(CHART_RED_BAR)
  vec3 fill = vec3(bar_t(uv), current_rgb(s).gb);
#elif defined(CHART_GREEN_BAR)
  vec3 current = current_rgb(s);
  vec3 fill = vec3(current.r, bar_t(uv), current.b);
#elif defined(CHART_BLUE_BAR)
  vec3 fill = vec3(current_rgb(s).rg, bar_t(uv));
#elif defined(CHART_ALPHA_BAR)
  vec2 size = vec2(unpack_signed(s.geom_y));
  vec2 px = uv * size;
  float cell = mod(floor(px.x / 8.0) + floor(px.y / 8.0), 2.0);
  vec3 checker = vec3(cell > 0.5 ? 0.7 : 0.3);
  vec3 fill = mix(checker, current_rgb(s), bar_t(uv));
#endif
  out_color = finish(s, fill, d, a);
#endif
}
