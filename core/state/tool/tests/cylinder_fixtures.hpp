#pragma once

// An open cylinder made by code and built as the program builds a document's
// surface (its padding skirt included), seen from the front by a view whose
// pick records a small ray caster fills in as the tool blit would: its UVs
// run once around (u from 0 to 1), so the texture wraps at u = 0 / 1, and
// that seam faces the view, down the middle of the screen.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <span>
#include <vector>

#include "core/model/surface/rebuild.hpp"
#include "tool_fixtures.hpp"

namespace core::state::tool::fixture {

/// The cylinder of radius 1 around the y axis, y in [-0.5, 0.5], cut into
/// `kSegments` quads around; angle a places the point (sin a, y, cos a), so
/// the seam (a = 0 and a = 2 pi, u = 0 and u = 1) lies at x = 0 facing +z.
/// Its UVs: u = a / (2 pi), v = 0.5 - y / 2 (v in [0.25, 0.75]). The layer
/// is 64 x 64 (Rgba32F), with a padding of 4 texels: the skirt beyond u = 1
/// covers columns 0 to 3 again, the one beyond u = 0 columns 60 to 63.
///
/// View 0 is 64 x 64 pixels looking down -z with an orthographic projection
/// that maps world x and y in [-1.2, 1.2] onto pixels [0, 63] (y down). A
/// pixel showing the cylinder holds, as the tool blit's records do, the
/// layer texel under it and the surface point at that texel's centre.
struct CylinderScene : Scene {
  static constexpr int kSegments = 24;
  static constexpr int kSize = 64;
  static constexpr float kHalfView = 1.2f;
  static constexpr float kMirrorX[16] = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  explicit CylinderScene(model::layer::PixelKind kind = model::layer::PixelKind::Rgba32F)
      : Scene({}, kSize, kSize, kind, {kSize, kSize}) {
    surface = model::MeshSurface::make(mesh());
    surface.texture_set_idx = 0;
    surface.symmetry.axis = {false, false, false};
    texture_set.padding = 4;
    texture_set.reference_resolution = {kSize, kSize};
    EXPECT_TRUE(model::surface::rebuild_caches(surface, std::span(&texture_set, 1), true));

    const float m[16] = {1 / kHalfView, 0, 0, 0, 0, 1 / kHalfView, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    views[0].projection = mathlib::Mat4::from_cols_array(m);
    views[0].domain_canvases.canvases = {canvas(model::layer::PixelKind::R8, kSize, kSize), canvas(kind, kSize, kSize)};
    for (int j = 0; j < kSize; ++j)
      for (int i = 0; i < kSize; ++i)
        if (const std::optional<ToolBlitPixel> p = record_at(i, j))
          views[0].pixels[static_cast<std::size_t>(i + j * kSize)] = *p;
    auto c = context_with_views();
    c.viewport_size = {kSize, kSize};
    c.flow = Tracked<float>(1.0f);
    paint = std::make_shared<PaintContext>(std::move(c));
    set_primary(1, {1, 1, 1, 1});
  }

  /// Turns on the mirror symmetry across x = 0 (the plane through the seam):
  /// a second view, the first one's camera mirrored as the tool blit makes
  /// it (its view-projection maps a point as the first one maps the point's
  /// mirror image), and a paint context with both views.
  void mirror_x() {
    surface.symmetry.axis = {true, false, false};
    add_view();
    views[1].projection = views[0].projection;
    views[1].view = mathlib::Mat4::from_cols_array(kMirrorX);
    auto c = context_with_views(2);
    c.viewport_size = {kSize, kSize};
    c.flow = Tracked<float>(1.0f);
    paint = std::make_shared<PaintContext>(std::move(c));
  }

  /// World x or y of pixel column or row `p` (the projection's inverse).
  static float world_x(float p) { return (p / (kSize - 1) * 2.0f - 1.0f) * kHalfView; }
  static float world_y(float p) { return (1.0f - p / (kSize - 1) * 2.0f) * kHalfView; }

  /// The view pixel column that shows angle `a` on the cylinder's front.
  static float column_of_angle(float a) { return (std::sin(a) / kHalfView + 1.0f) * 0.5f * (kSize - 1); }

  model::layer::CanvasStorage& preview() { return views[0].domain_canvases.canvases[1]; }

 private:
  static float angle(int i) { return 2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / kSegments; }
  static Vec3 rim(int i, float y) { return {std::sin(angle(i)), y, std::cos(angle(i))}; }

  // Vertices (i, bottom) = 2i and (i, top) = 2i + 1 for i = 0 .. kSegments:
  // the last pair repeats the first in space with u = 1. Quad i is the
  // triangles 2i (b_i, b_i+1, t_i+1) and 2i + 1 (b_i, t_i+1, t_i), facing
  // outwards.
  static model::TriangleMesh mesh() {
    std::vector<Vec3> p;
    std::vector<Vec2> vertex_uv;
    for (int i = 0; i <= kSegments; ++i)
      for (float y : {-0.5f, 0.5f}) {
        p.push_back(rim(i, y));
        vertex_uv.push_back({static_cast<float>(i) / kSegments, 0.5f - y * 0.5f});
      }
    std::vector<std::uint32_t> idx;
    std::vector<Vec2> uvs;
    std::vector<Vec3> normals;
    for (int i = 0; i < kSegments; ++i) {
      const auto b0 = static_cast<std::uint32_t>(2 * i), t0 = b0 + 1, b1 = b0 + 2, t1 = b0 + 3;
      for (std::uint32_t v : {b0, b1, t1, b0, t1, t0}) {
        idx.push_back(v);
        uvs.push_back(vertex_uv[v]);
        normals.push_back({p[v].x, 0, p[v].z});
      }
    }
    model::TriangleMesh m;
    const std::size_t corners = idx.size();
    m.positions = model::SharedArray<Vec3>(std::move(p));
    m.indices = model::SharedArray<std::uint32_t>(std::move(idx));
    m.uvs = model::SharedArray<Vec2>(std::move(uvs));
    m.normals = model::SharedArray<Vec3>(std::move(normals));
    m.tangents = model::SharedArray<mathlib::Vec4>(std::vector<mathlib::Vec4>(corners, mathlib::Vec4{1, 0, 0, 1}));
    return m;
  }

  // The record of pixel (i, j): the nearest quad the pixel's ray meets,
  // the texel under the point hit, and the surface point at the texel's
  // centre with its source triangle and weights.
  static std::optional<ToolBlitPixel> record_at(int i, int j) {
    const float x = world_x(static_cast<float>(i)), y = world_y(static_cast<float>(j));
    if (!(std::abs(y) <= 0.5f)) return std::nullopt;
    std::optional<int> quad;
    float t = 0, nearest = -2.0f;
    for (int k = 0; k < kSegments; ++k) {
      const float x0 = std::sin(angle(k)), x1 = std::sin(angle(k + 1));
      if (x0 == x1 || x < std::min(x0, x1) || x > std::max(x0, x1)) continue;
      const float s = (x - x0) / (x1 - x0);
      const float z = std::cos(angle(k)) + s * (std::cos(angle(k + 1)) - std::cos(angle(k)));
      if (z > nearest) {
        nearest = z;
        quad = k;
        t = s;
      }
    }
    if (!quad) return std::nullopt;
    const Vec2 uv{(static_cast<float>(*quad) + t) / kSegments, 0.5f - y * 0.5f};
    const float column = std::min(std::floor(uv.x * kSize), kSize - 1.0f);
    const float row = std::min(std::floor(uv.y * kSize), kSize - 1.0f);
    const Vec2 centre{(column + 0.5f) / kSize, (row + 0.5f) / kSize};
    // The centre on the quad it lies on (a texel over a quad's edge can lie
    // on the next one): s along it, h = y + 0.5 up it.
    quad = std::clamp(static_cast<int>(std::floor(centre.x * kSegments)), 0, kSegments - 1);
    const float s = centre.x * kSegments - static_cast<float>(*quad);
    const float centre_y = 1.0f - centre.y * 2.0f;
    const float h = centre_y + 0.5f;
    ToolBlitPixel p;
    p.uv = centre;
    p.position = rim(*quad, centre_y) * (1.0f - s) + rim(*quad + 1, centre_y) * s;
    p.triangle = static_cast<std::uint32_t>(2 * *quad + (h <= s ? 0 : 1));
    p.barycentric = h <= s ? Vec2{1.0f - s, s - h} : Vec2{1.0f - h, s};
    return p;
  }
};

}  // namespace core::state::tool::fixture
