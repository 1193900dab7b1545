#pragma once

// Small surfaces, canvases and contexts made by code for the brush tests.

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/model/layer/canvas.hpp"
#include "core/model/mesh_surface.hpp"
#include "core/model/surface/runtime.hpp"
#include "core/state/tool/image_source.hpp"
#include "core/state/tool/paint_context.hpp"
#include "core/state/tool/surface_view.hpp"
#include "mathlib/vec.hpp"

namespace core::state::tool::fixture {

using mathlib::Vec2;
using mathlib::Vec3;

/// One triangle of a fixture surface: world corners, UV corners, and the
/// normal of all three corners (the geometric one when left zero).
struct Tri {
  std::array<Vec3, 3> p{};
  std::array<Vec2, 3> uv{};
  Vec3 normal{};
};

/// A surface whose painted triangles are its source faces one to one (each
/// corner maps to its own face corner), with its run-time state built by
/// hand. Topology ids per face come from `islands` when given.
inline model::MeshSurface make_surface(const std::vector<Tri>& tris,
                                       std::vector<std::array<std::uint32_t, 2>> islands = {}) {
  std::vector<Vec3> positions, normals;
  std::vector<Vec2> uvs;
  std::vector<std::uint32_t> indices, source_faces;
  std::vector<Vec2> source_barycentrics;
  for (std::size_t t = 0; t < tris.size(); ++t) {
    const Tri& tri = tris[t];
    Vec3 n = tri.normal;
    if (n == Vec3{}) n = mathlib::normalize_or_zero(mathlib::cross(tri.p[1] - tri.p[0], tri.p[2] - tri.p[0]));
    for (int k = 0; k < 3; ++k) {
      indices.push_back(static_cast<std::uint32_t>(positions.size()));
      positions.push_back(tri.p[k]);
      uvs.push_back(tri.uv[k]);
      normals.push_back(n);
    }
    source_faces.push_back(static_cast<std::uint32_t>(t));
    source_barycentrics.insert(source_barycentrics.end(), {Vec2{1, 0}, Vec2{0, 1}, Vec2{0, 0}});
  }
  model::TriangleMesh mesh;
  mesh.positions = model::SharedArray<Vec3>(positions);
  mesh.indices = model::SharedArray<std::uint32_t>(indices);
  mesh.uvs = model::SharedArray<Vec2>(uvs);
  mesh.normals = model::SharedArray<Vec3>(normals);
  model::MeshSurface surface = model::MeshSurface::make(std::move(mesh));
  model::SurfaceRuntime& rt = model::surface::surface_runtime(surface);
  rt.visibility_query.query_positions = model::SharedArray<Vec3>(positions);
  rt.visibility_query.query_uvs = model::SharedArray<Vec2>(uvs);
  rt.visibility_query.source_triangles = source_faces;
  rt.visibility_query.source_barycentrics = source_barycentrics;
  rt.triangle_islands = model::SharedArray<std::array<std::uint32_t, 2>>(std::move(islands));
  return surface;
}

/// A grid of n x n quads (two triangles each) over the UV square
/// [u0, u0 + 1] x [v0, v0 + 1] (optionally mirrored in u), laid in the world
/// plane z = `z` over [0, 1]^2, facing +z.
inline std::vector<Tri> grid(int n, float z, float u0 = 0.0f, float v0 = 0.0f, bool mirror_u = false) {
  std::vector<Tri> out;
  const float s = 1.0f / static_cast<float>(n);
  auto uv = [&](float x, float y) { return Vec2{u0 + (mirror_u ? 1.0f - x : x), v0 + y}; };
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const float x0 = i * s, x1 = (i + 1) * s, y0 = j * s, y1 = (j + 1) * s;
      out.push_back({{Vec3{x0, y0, z}, Vec3{x1, y0, z}, Vec3{x1, y1, z}}, {uv(x0, y0), uv(x1, y0), uv(x1, y1)}, {0, 0, 1}});
      out.push_back({{Vec3{x0, y0, z}, Vec3{x1, y1, z}, Vec3{x0, y1, z}}, {uv(x0, y0), uv(x1, y1), uv(x0, y1)}, {0, 0, 1}});
    }
  return out;
}

inline model::layer::CanvasStorage canvas(model::layer::PixelKind kind, std::int64_t w, std::int64_t h) {
  return *model::layer::Canvas::create(kind, w, h);
}

/// A context with `views` views that all look down -z (identity view and
/// projection), a 2 x 2 viewport and no images.
inline PaintContext context_with_views(std::size_t views = 1) {
  PaintContext c;
  for (std::size_t i = 0; i < views; ++i) {
    c.view_projections.push_back(mathlib::Mat4::identity());
    c.view_directions.push_back({0, 0, -1});
  }
  c.viewport_size = {2, 2};
  return c;
}

/// An image whose texels are given row by row (RGBA; the byte is red x 255
/// truncated).
class TestImage final : public ImageSource {
 public:
  TestImage(std::uint32_t w, std::uint32_t h, std::vector<mathlib::Vec4> texels)
      : w_(w), h_(h), texels_(std::move(texels)) {}
  mathlib::UVec2 size() const override { return {w_, h_}; }
  float aspect_ratio() const override { return static_cast<float>(w_) / static_cast<float>(h_); }
  std::uint8_t sample_byte(std::uint32_t x, std::uint32_t y) const override {
    return static_cast<std::uint8_t>(std::lround(at(x, y).x * 255.0f));
  }
  mathlib::Vec4 sample_rgba(std::uint32_t x, std::uint32_t y) const override { return at(x, y); }

 private:
  const mathlib::Vec4& at(std::uint32_t x, std::uint32_t y) const { return texels_.at(x + std::size_t{y} * w_); }
  std::uint32_t w_, h_;
  std::vector<mathlib::Vec4> texels_;
};

/// A grey image whose texel (x, y) has red (x + w y + 1) / 255.
inline std::shared_ptr<TestImage> counting_image(std::uint32_t w, std::uint32_t h) {
  std::vector<mathlib::Vec4> t;
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      float v = static_cast<float>(x + w * y + 1) / 255.0f;
      t.push_back({v, v, v, 1});
    }
  return std::make_shared<TestImage>(w, h, std::move(t));
}

}  // namespace core::state::tool::fixture
