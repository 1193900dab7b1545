#pragma once

// The unit quad seen face-on by a 16 x 16 view whose pixel (i, j) shows the
// surface point ((i + 0.5) / 16, (j + 0.5) / 16, 0); its projection maps the
// quad's x and y in [0, 1] onto pixels [0, 15] (y down). The layer is 16 x
// 16, so texel (i, j) lies under pixel (i, j), unless the scene is given
// another layer size and UVs of its own. Paint: flow 1, red.

#include <memory>

#include "core/model/surface/runtime.hpp"
#include "core/state/tool/paint_context.hpp"
#include "mathlib/camera/camera.hpp"
#include "mathlib/data/bvh/bvh.hpp"
#include "core/state/tool/tool_controller.hpp"
#include "tool_fixtures.hpp"

namespace core::state::tool::fixture {

struct QuadScene : Scene {
  explicit QuadScene(model::layer::PixelKind kind = model::layer::PixelKind::Rgba8, mathlib::IVec2 layer_size = {16, 16},
                     const std::vector<Tri>& tris = grid(1, 0.0f))
      : Scene(tris, layer_size.x, layer_size.y, kind, {16, 16}) {
    for (int j = 0; j < 16; ++j)
      for (int i = 0; i < 16; ++i) {
        const mathlib::Vec2 w{(static_cast<float>(i) + 0.5f) / 16, (static_cast<float>(j) + 0.5f) / 16};
        ToolBlitPixel& p = views[0].pixels[static_cast<std::size_t>(i + j * 16)];
        p.position = {w.x, w.y, 0};
        p.uv = w;
        p.triangle = w.y <= w.x ? 0 : 1;
        p.barycentric = w.y <= w.x ? mathlib::Vec2{1.0f - w.x, w.x - w.y} : mathlib::Vec2{1.0f - w.y, w.x};
      }
    const float m[16] = {2, 0, 0, 0, 0, -2, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
    views[0].projection = mathlib::Mat4::from_cols_array(m);
    views[0].domain_canvases.canvases = {canvas(model::layer::PixelKind::R8, 16, 16), canvas(kind, 16, 16)};
    surface.symmetry.axis = {false, false, false};
    auto c = context_with_views();
    c.viewport_size = {16, 16};
    c.flow = Tracked<float>(1.0f);
    paint = std::make_shared<PaintContext>(std::move(c));
    set_primary(1, {1, 0, 0, 1});
  }

  /// The quad's hierarchy, for the tools that look triangles up by a dab's
  /// sphere, and a camera that shows it as the view does.
  mathlib::camera::Camera camera;
  void build_hierarchy() {
    auto& rt = model::surface::surface_runtime(surface);
    std::vector<std::uint32_t> indices(rt.visibility_query.query_positions.span().size());
    for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<std::uint32_t>(i);
    rt.visibility_query.hierarchy = mathlib::data::bvh::Bvh::build(
        rt.visibility_query.query_positions.shared(), model::SharedArray<std::uint32_t>(indices).shared());
    camera.position = {0.5f, 0.5f, 5.0f};
    camera.projection = mathlib::camera::Orthographic{1.0f};
  }

  /// Fills the layer's colour canvas with `c`.
  void fill_layer(model::layer::Color c) {
    for (std::uint64_t y = 0; y < 16; ++y)
      for (std::uint64_t x = 0; x < 16; ++x) canvas_of(1).set_pixel(x, y, c);
  }
  model::layer::CanvasStorage& preview() { return views[0].domain_canvases.canvases[1]; }
};

}  // namespace core::state::tool::fixture
