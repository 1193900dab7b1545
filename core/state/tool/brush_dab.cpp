/*
 * Turns a brush sample into a dab with a local frame on the surface, plus the matrices between
 * that frame and the sample's space. DabFrame supplies the axes, from_sample scales them by the
 * radius, and brush_xy applies the inverse.
 */
#include "core/state/tool/brush_dab.hpp"

#include <cmath>

namespace core::state::tool {
namespace {

Vec3 normalized(Vec3 v) { return v / mathlib::length(v); }

}  // namespace

DabFrame DabFrame::from_sample(const DabSample& sample) {
  const Vec3 n = sample.normal;
  std::optional<Vec3> t;
  if (sample.direction) {
    Vec3 d = *sample.direction;
    Vec3 projected = d - mathlib::dot(d, n) * n;
    // Compares squared length, so a direction within about 0.001 of the normal's line falls
    // through to the fallback below.
    if (mathlib::dot(projected, projected) > 1e-6f) t = projected;
  }
  if (!t) {
    // Picks an axis well away from the normal to keep the cross product from vanishing: n =
    // (0,0,1) takes X and gives t = (0,1,0), b = (1,0,0).
    Vec3 axis = std::fabs(n.x) < 0.9f ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
    t = mathlib::cross(n, axis);
  }
  Vec3 tn = normalized(*t);
  return {normalized(mathlib::cross(tn, n)), tn, n};
}

std::optional<BrushDab> BrushDab::from_sample(const DabSample& sample, const model::MeshSurface& surface) {
  const float r = sample.radius;
  // The negated test also rejects a NaN radius.
  if (!(r >= 1e-6f)) return std::nullopt;
  const DabFrame f = DabFrame::from_sample(sample);
  const Vec3 c = sample.position;
  BrushDab dab;
  dab.transform.cols[0] = {f.b.x * r, f.b.y * r, f.b.z * r, 0};
  dab.transform.cols[1] = {f.t.x * r, f.t.y * r, f.t.z * r, 0};
  dab.transform.cols[2] = {f.n.x * r, f.n.y * r, f.n.z * r, 0};
  dab.transform.cols[3] = {c.x, c.y, c.z, 1};
  // With orthonormal axes, the inverse is the transpose divided by r: for r = 2, b = (1,0,0) and c
  // = (10,0,0), the point (12,0,0) maps to x = 6 - 5 = 1.
  const Vec3 rows[3] = {f.b / r, f.t / r, f.n / r};
  const float translation[3] = {-mathlib::dot(f.b, c) / r, -mathlib::dot(f.t, c) / r, -mathlib::dot(f.n, c) / r};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) dab.inverse_transform.at(row, col) = rows[row][col];
    dab.inverse_transform.at(row, 3) = translation[row];
  }
  dab.colors = sample.colors;
  dab.surface = &surface;
  dab.center = c;
  dab.flow = sample.flow;
  dab.radius = r;
  dab.seed = sample.seed;
  dab.view_index = sample.view_index;
  return dab;
}

Vec2 BrushDab::brush_xy(Vec3 p) const {
  const Mat4& m = inverse_transform;
  return {m.at(0, 0) * p.x + m.at(0, 1) * p.y + m.at(0, 2) * p.z + m.at(0, 3),
          m.at(1, 0) * p.x + m.at(1, 1) * p.y + m.at(1, 2) * p.z + m.at(1, 3)};
}

}  // namespace core::state::tool
