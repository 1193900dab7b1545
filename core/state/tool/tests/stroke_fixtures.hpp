#pragma once

// A paint brush stroke's world made by code: the unit square z = 0 seen
// from +z by a 100 x 100 view, with a 64 x 64 colour layer, for the stroke
// tests and for the tests of what reads the layer while the stroke paints.

#include <cstdint>
#include <memory>
#include <vector>

#include "application/notification/notifications.hpp"
#include "core/model/model.hpp"
#include "core/model/surface/runtime.hpp"
#include "core/model/texture_set.hpp"
#include "core/state/tool/stroke.hpp"
#include "paint_fixtures.hpp"

namespace core::state::tool::fixture {

using mathlib::Vec2;
using mathlib::color::Color;
using mathlib::color::PickedColor;
using model::layer::PixelKind;

inline constexpr int kView = 100;     // the viewport, pixels
inline constexpr int kTexture = 64;   // the layer, texels

// The world point a view pixel shows: the unit square z = 0 seen from +z,
// x to the right, y up (pixel rows grow downwards).
inline Vec2 world_of(int i, int j) {
  return {(static_cast<float>(i) + 0.5f) / kView, 1.0f - (static_cast<float>(j) + 0.5f) / kView};
}

// A view whose pick records show the two triangles of the square (face 0
// below the diagonal y = x, face 1 above), except for columns in
// [gap_from, gap_to), which show background.
inline ToolBlitSlot square_view(int gap_from = 0, int gap_to = 0) {
  ToolBlitSlot v;
  v.resolution = {kView, kView};
  v.pixels.resize(kView * kView);
  for (int j = 0; j < kView; ++j)
    for (int i = 0; i < kView; ++i) {
      if (i >= gap_from && i < gap_to) continue;
      const Vec2 w = world_of(i, j);
      ToolBlitPixel& p = v.pixels[static_cast<std::size_t>(i + j * kView)];
      p.position = {w.x, w.y, 0};
      p.uv = w;
      if (w.y <= w.x) {
        p.triangle = 0;
        p.barycentric = {1.0f - w.x, w.x - w.y};
      } else {
        p.triangle = 1;
        p.barycentric = {1.0f - w.y, w.x};
      }
    }
  v.domain_canvases.canvases.push_back(fixture::canvas(PixelKind::R8, kView, kView));
  v.domain_canvases.canvases.push_back(fixture::canvas(PixelKind::Rgba8, kView, kView));
  return v;
}

// Everything a stroke paints: a model with one texture set whose layer has
// a colour canvas (domain 1), the unit square as the surface, one or two
// views, a paint context and the viewport's dirty list. Stays in place
// (the stroke context points into it).
struct StrokeScene {
  model::Model model;
  model::MeshSurface surface;
  mathlib::IVec2 texture_size;
  std::vector<ToolBlitSlot> views;
  std::shared_ptr<PaintContext> context;
  model::DirtyRegion dirty;
  bool redraw = false;
  std::vector<StrokeTarget> targets;
  std::shared_ptr<application::notification::Notifications> notifications =
      std::make_shared<application::notification::Notifications>();

  /// `tris` as the surface and a layer of `texture` texels (the unit square
  /// and kTexture x kTexture unless given).
  explicit StrokeScene(model::TextureSetDisplayMode mode, std::size_t view_count = 1, int gap_from = 0,
                       int gap_to = 0, mathlib::IVec2 texture = {kTexture, kTexture},
                       const std::vector<Tri>& tris = fixture::grid(1, 0.0f))
      : surface(fixture::make_surface(tris)), texture_size(texture) {
    model.domains.custom.push_back(
        model::Domain::make("Colour", model::CanvasFormat::ByteColor, model::DomainUsage::Color));
    model.domains.custom[0].paint_color.borrow_mut()->primary = Tracked<PickedColor>(PickedColor(Color{1, 0, 0, 1}));
    model::TextureSet set;
    set.display_mode = mode;
    set.display_tiles.resize(texture);
    (void)set.display_tiles.take();
    model::layer::CanvasLayer layer;
    layer.resolution = texture;
    layer.domain_storages.push_back(model::layer::DomainStorage::disabled());
    layer.domain_storages.push_back(
        model::layer::DomainStorage::canvas(fixture::canvas(PixelKind::Rgba8, texture.x, texture.y)));
    set.layers.push_back(std::move(layer));
    model.texture_sets.push_back(std::move(set));

    auto& rt = model::surface::surface_runtime(surface);
    std::vector<std::uint32_t> indices(rt.visibility_query.query_positions.span().size());
    for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<std::uint32_t>(i);
    rt.visibility_query.hierarchy =
        mathlib::data::bvh::Bvh::build(rt.visibility_query.query_positions.shared(),
                                       model::SharedArray<std::uint32_t>(indices).shared());
    surface.symmetry.axis = {false, false, false};

    for (std::size_t i = 0; i < view_count; ++i) views.push_back(square_view(gap_from, gap_to));
    context = std::make_shared<PaintContext>(fixture::context_with_views(view_count));
    context->viewport_size = {kView, kView};
    context->brush_radius[0] = Tracked<float>(0.05f);
    context->flow = Tracked<float>(1.0f);
    targets = {{canvas(), 1}};
  }
  StrokeScene(const StrokeScene&) = delete;

  model::layer::CanvasStorage* canvas() {
    return model.texture_sets[0].layers[0].domain_storages[1].canvas();
  }

  StrokeContext context_for_step() {
    StrokeContext c;
    c.targets = targets;
    c.paint_context = context;
    c.views = views;
    c.viewport_size = {kView, kView};
    c.camera.position = {0.5f, 0.5f, 5.0f};
    c.camera.projection = mathlib::camera::Orthographic{1.0f};
    c.dirty = &dirty;
    c.redraw = &redraw;
    c.surface = &surface;
    c.domains = &model.domains;
    c.texture_set = &model.texture_sets[0];
    c.texture_resolution = texture_size;
    c.notifications = notifications;
    return c;
  }
};

inline PaintBrushStroke brush() {
  PaintBrushStroke s;
  s.query.spacing = 0.2f;
  s.query.max_dabs = 20;
  return s;
}

inline PointerSample at(float x, float y, std::uint8_t phase = 1) {
  PointerSample s;
  s.x = x;
  s.y = y;
  s.pressure = 1.0f;
  s.phase = phase;
  return s;
}

}  // namespace core::state::tool::fixture
