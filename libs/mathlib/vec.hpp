#pragma once

#include <cmath>
#include <cstdint>

// Small fixed-size f32 vectors and a column-major 4x4 matrix. Plain values,
// usable from any thread.
namespace mathlib {

struct Vec2 {
  float x = 0, y = 0;
  friend constexpr Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
  friend constexpr Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
  friend constexpr Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
  friend constexpr Vec2 operator*(float s, Vec2 a) { return a * s; }
  friend constexpr Vec2 operator-(Vec2 a) { return {-a.x, -a.y}; }
  friend constexpr bool operator==(Vec2, Vec2) = default;
  constexpr float operator[](int i) const { return i == 0 ? x : y; }
};

struct Vec3 {
  float x = 0, y = 0, z = 0;
  friend constexpr Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
  friend constexpr Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
  friend constexpr Vec3 operator*(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
  friend constexpr Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
  friend constexpr Vec3 operator*(float s, Vec3 a) { return a * s; }
  friend constexpr Vec3 operator/(Vec3 a, float s) { return {a.x / s, a.y / s, a.z / s}; }
  friend constexpr Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
  constexpr Vec3& operator+=(Vec3 b) { return *this = *this + b; }
  constexpr Vec3& operator-=(Vec3 b) { return *this = *this - b; }
  constexpr Vec3& operator*=(float s) { return *this = *this * s; }
  friend constexpr bool operator==(Vec3, Vec3) = default;
  constexpr float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
  constexpr float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
};

struct Vec4 {
  float x = 0, y = 0, z = 0, w = 0;
  friend constexpr Vec4 operator+(Vec4 a, Vec4 b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
  friend constexpr Vec4 operator-(Vec4 a, Vec4 b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
  friend constexpr Vec4 operator*(Vec4 a, float s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
  friend constexpr Vec4 operator*(float s, Vec4 a) { return a * s; }
  friend constexpr bool operator==(Vec4, Vec4) = default;
  constexpr float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
  constexpr float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
  constexpr Vec3 xyz() const { return {x, y, z}; }
};

constexpr float dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
constexpr float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
constexpr float dot(Vec4 a, Vec4 b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
constexpr float cross(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }
constexpr Vec3 cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length(Vec2 a) { return std::sqrt(dot(a, a)); }
inline float length(Vec3 a) { return std::sqrt(dot(a, a)); }
constexpr Vec3 min(Vec3 a, Vec3 b) { return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z}; }
constexpr Vec3 max(Vec3 a, Vec3 b) { return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z}; }

/// `v` times 1 / |v| when that reciprocal is finite and greater than zero,
/// otherwise the zero vector (so degenerate input never yields NaN).
inline Vec3 normalize_or_zero(Vec3 v) {
  float rcp = 1.0f / length(v);
  if (std::isfinite(rcp) && rcp > 0.0f) return v * rcp;
  return {};
}

/// True when every component is a finite number (no NaN, no infinity).
inline bool is_finite(Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }
inline bool is_finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
inline bool is_finite(Vec4 v) { return is_finite(v.xyz()) && std::isfinite(v.w); }

/// A pair of signed 32-bit integers (a resolution or a pixel position).
struct IVec2 {
  std::int32_t x = 0, y = 0;
  friend constexpr bool operator==(IVec2, IVec2) = default;
};

/// A pair of unsigned 32-bit integers (a resolution).
struct UVec2 {
  std::uint32_t x = 0, y = 0;
  friend constexpr bool operator==(UVec2, UVec2) = default;
};

/// Column-major 3x3 matrix: `cols[c][r]` is row r of column c.
struct Mat3 {
  Vec3 cols[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

  static constexpr Mat3 identity() { return {}; }
  constexpr float at(int row, int col) const { return cols[col][row]; }
  constexpr float& at(int row, int col) { return cols[col][row]; }
  friend constexpr bool operator==(const Mat3&, const Mat3&) = default;
};

/// Column-major 4x4 matrix: `cols[c][r]` is row r of column c.
struct Mat4 {
  Vec4 cols[4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

  static constexpr Mat4 identity() { return {}; }
  /// From 16 floats in column-major order.
  static constexpr Mat4 from_cols_array(const float* m) {
    Mat4 r;
    for (int c = 0; c < 4; ++c) r.cols[c] = {m[c * 4], m[c * 4 + 1], m[c * 4 + 2], m[c * 4 + 3]};
    return r;
  }
  constexpr float at(int row, int col) const { return cols[col][row]; }
  constexpr float& at(int row, int col) { return cols[col][row]; }
  friend constexpr bool operator==(const Mat4&, const Mat4&) = default;
};

Mat4 operator*(const Mat4& a, const Mat4& b);
Vec4 operator*(const Mat4& m, Vec4 v);
/// Transforms a point (w = 1) without the perspective divide.
Vec3 transform_point(const Mat4& m, Vec3 p);
/// Transforms a direction (w = 0).
Vec3 transform_vector(const Mat4& m, Vec3 v);
Mat4 transpose(const Mat4& m);
/// General inverse; a singular matrix gives the zero matrix's inverse as all
/// zeros (callers that care check `determinant` first).
Mat4 inverse(const Mat4& m);
float determinant(const Mat4& m);

/// True when every element is a finite number.
inline bool is_finite(const Mat4& m) {
  return is_finite(m.cols[0]) && is_finite(m.cols[1]) && is_finite(m.cols[2]) && is_finite(m.cols[3]);
}

}  // namespace mathlib
