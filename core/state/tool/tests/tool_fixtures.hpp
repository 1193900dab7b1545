#pragma once

// A small painting scene made by code for the tool tests: a surface, a
// domain set with one custom domain, a layer with a canvas per domain, a
// texture set, one tool view whose pick records the test fills, and the
// tool context over all of them.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "core/model/domain.hpp"
#include "core/model/layer/layer.hpp"
#include "core/model/model.hpp"
#include "core/model/texture_set.hpp"
#include "core/state/tool/tool_context.hpp"
#include "core/state/tool/tool_controller.hpp"
#include "filesys/testing/temp_tree.hpp"
#include "paint_fixtures.hpp"
#include "support/borrow_cell.hpp"

namespace core::state::tool::fixture {

struct Scene {
  /// History folders of the scene's steps live in a private folder.
  filesys::testing::TmpdirOverride tmpdir;
  model::MeshSurface surface;
  model::DomainContainer domains;
  model::layer::CanvasLayer layer;
  model::TextureSet texture_set;
  std::vector<ToolBlitSlot> views;
  support::BorrowCell<std::optional<model::DirtyRegion>> dirty{model::DirtyRegion{}};
  bool preview_changed = false;
  std::shared_ptr<const PaintContext> paint = std::make_shared<PaintContext>(context_with_views());

  /// `tris` as the surface; a `width` x `height` layer whose mask (R8) and
  /// custom domain "Color" (`kind`) hold canvases; only the custom domain
  /// is edited; one view of `view_size` pixels showing nothing.
  Scene(const std::vector<Tri>& tris, std::int32_t width, std::int32_t height,
        model::layer::PixelKind kind = model::layer::PixelKind::Rgba32F, mathlib::IVec2 view_size = {4, 4},
        std::vector<std::array<std::uint32_t, 2>> islands = {})
      : surface(make_surface(tris, std::move(islands))) {
    domains.custom.push_back(model::Domain::make("Color", model::layer::canvas_format_of(kind), model::DomainUsage::Color));
    domains.custom[0].edit_enabled = true;
    layer.resolution = {width, height};
    layer.domain_storages.push_back(model::layer::DomainStorage::canvas(canvas(model::layer::PixelKind::R8, width, height)));
    layer.domain_storages.push_back(model::layer::DomainStorage::canvas(canvas(kind, width, height)));
    views.resize(1);
    views[0].resolution = view_size;
    views[0].pixels.resize(static_cast<std::size_t>(view_size.x * view_size.y));
  }

  /// Adds a view of view 0's size showing nothing (the next symmetry
  /// copy's).
  void add_view() {
    views.emplace_back();
    views.back().resolution = views[0].resolution;
    views.back().pixels.resize(views[0].pixels.size());
  }

  /// Pixel (x, y) of view `view` shows source triangle `triangle` at `uv`.
  void show(std::size_t view, std::int32_t x, std::int32_t y, std::uint32_t triangle, mathlib::Vec2 uv) {
    ToolBlitPixel& p = views[view].pixels[static_cast<std::size_t>(x + y * views[view].resolution.x)];
    p.triangle = triangle;
    p.uv = uv;
  }

  void set_primary(std::size_t domain, model::layer::Color c) {
    auto paint_color = domains.domain(domain)->paint_color.borrow_mut();
    paint_color->primary.set(mathlib::color::PickedColor(c));
  }

  model::layer::CanvasStorage& canvas_of(std::size_t domain) { return *layer.domain_storages[domain].canvas(); }

  /// A model whose texture set 0 holds the scene's layer as layer 0 (the
  /// place the scene's steps record), for undoing them; the scene's layer
  /// is moved out.
  model::Model take_model() {
    model::Model model;
    model.texture_sets.push_back(model::TextureSet{});
    model.texture_sets[0].layers.push_back(std::move(layer));
    return model;
  }

  ToolContext context() {
    ToolContext c;
    c.targets = collect_tool_targets(domains, layer);
    c.paint = paint;
    c.query = ViewportQuery{views, views.empty() ? mathlib::IVec2{} : views[0].resolution, &dirty, &preview_changed};
    c.paint_surface = &surface;
    c.surface = &surface;
    c.domains = &domains;
    c.layer = &layer;
    c.texture_set = &texture_set;
    c.layer_resolution = layer.resolution;
    return c;
  }
};

/// The tool `options` build, its preview refreshed at every sample (no
/// throttle), `options_for` applied to the options first when given.
inline Tool unthrottled_tool(ToolOptions options, const std::function<void(ToolOptions&)>& options_for = {}) {
  if (options_for) options_for(options);
  Tool tool = build_tool(options);
  std::visit([](auto& t) {
    if constexpr (requires { t.throttle; }) t.throttle.min_interval = {};
  }, tool);
  return tool;
}

/// A pointer sample at (`x`, `y`) in `phase`.
inline ToolPointerSample pointer(float x, float y, PointerPhase phase) {
  ToolPointerSample s;
  s.x = x;
  s.y = y;
  s.phase = static_cast<std::uint8_t>(phase);
  return s;
}

/// A gesture up to its release: a press at the first point of `path` and a
/// drag at each point after it, the last one included, so that the preview
/// shows the whole gesture; the release is the caller's, with `steps`. The
/// samples carry `pressure`.
inline void press_and_drag(Tool& tool, const ToolContext& context, const std::vector<mathlib::Vec2>& path,
                           ToolSteps& steps, float pressure = 0.0f) {
  auto at = [&](std::size_t i, PointerPhase phase) {
    ToolPointerSample s = pointer(path[i].x, path[i].y, phase);
    s.pressure = pressure;
    return s;
  };
  dispatch_tool_step(tool, context, at(0, PointerPhase::Press), steps);
  for (std::size_t i = 1; i < path.size(); ++i) dispatch_tool_step(tool, context, at(i, PointerPhase::Drag), steps);
}

/// One whole gesture through the tool controller's `ToolSteps` defaults: a
/// press at the first point, a drag at each point between, the release at
/// the last; the release's result. Gestures go on until their release.
inline ToolStepResult run_gesture(Tool& tool, const ToolContext& context, const std::vector<mathlib::Vec2>& path) {
  ToolSteps steps;
  EXPECT_FALSE(dispatch_tool_step(tool, context, pointer(path[0].x, path[0].y, PointerPhase::Press), steps).finished);
  for (std::size_t i = 1; i + 1 < path.size(); ++i)
    EXPECT_FALSE(dispatch_tool_step(tool, context, pointer(path[i].x, path[i].y, PointerPhase::Drag), steps).finished);
  return dispatch_tool_step(tool, context, pointer(path.back().x, path.back().y, PointerPhase::Release), steps);
}

}  // namespace core::state::tool::fixture
